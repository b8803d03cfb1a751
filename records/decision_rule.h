#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/decimal.h"

namespace trimbench {

// What a reading of a calibration state comes to.
enum class Outcome { in_tolerance, out_of_tolerance, not_done };
std::string_view outcome_text(Outcome outcome);  // "in tolerance", "out of tolerance", "not done"

// The rule that decides each state's outcome: a reading, rounded half away from zero to its
// target's last digit, lies within ± last_digits of that digit of the target. 0, the default,
// is "on target": the rounded reading is the target.
struct DecisionRule {
  static constexpr int most_last_digits = 1000;

  int last_digits = 0;

  std::string text() const;  // the rule in words, as the record and the certificate keep it
  Decimal tolerance(const Decimal& target) const;  // ± 2 of 4.9988 is 0.0002
  friend bool operator==(const DecisionRule&, const DecisionRule&) = default;
};

// A reading against its target and tolerance; not done without a reading.
Outcome judge(const Decimal& target, const Decimal& tolerance,
              const std::optional<Decimal>& reading);

}  // namespace trimbench
