/*
 * Judges a reading against its target and puts the rule and the outcome into words.
 * DecisionRule::tolerance() turns the rule's count of last digits into a Decimal on the target's
 * scale, and judge() compares with that.
 */
#include "records/decision_rule.h"

#include <array>
#include <utility>

namespace trimbench {

namespace {

constexpr std::array<std::pair<Outcome, std::string_view>, 3> outcome_texts{{
    {Outcome::in_tolerance, "in tolerance"},
    {Outcome::out_of_tolerance, "out of tolerance"},
    {Outcome::not_done, "not done"},
}};

}  // namespace

std::string_view outcome_text(Outcome outcome) {
  for (const auto& [each, text] : outcome_texts) {
    if (each == outcome) {
      return text;
    }
  }
  // A value outside the table gives an empty text.
  return {};
}

std::string DecisionRule::text() const {
  const std::string rounding =
      "a reading, rounded half away from zero to the last digit of its target, ";
  if (last_digits == 0) {
    return "On target: " + rounding + "equals the target.";
  }
  return "In tolerance: " + rounding + "lies within \u00b1 " + std::to_string(last_digits) +
         " of that digit of the target.";
}

Decimal DecisionRule::tolerance(const Decimal& target) const {
  return {last_digits, target.decimals};
}

Outcome judge(const Decimal& target, const Decimal& tolerance,
              const std::optional<Decimal>& reading) {
  if (!reading) {
    return Outcome::not_done;
  }
  // Rounding comes before the comparison. Against 4.9988 with no tolerance, 4.99884 becomes 4.9988
  // and passes, while 4.99885 becomes 4.9989, is off by 1 and fails.
  const Decimal off = difference(reading->rounded_to(target.decimals), target);
  return magnitude_within(off, tolerance) ? Outcome::in_tolerance : Outcome::out_of_tolerance;
}

}  // namespace trimbench
