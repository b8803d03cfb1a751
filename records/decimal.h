#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trimbench {

// A number as a meter shows it or a target is written: a whole count of its last digit and how
// many decimals it has, so that 4.9988 is {49988, 4} exactly and 4.99880 keeps its fifth digit.
struct Decimal {
  static constexpr int most_decimals = 9;

  std::int64_t units = 0;
  int decimals = 0;

  // "4.9988", "-0.0012", "+5", "20": digits with at most one point and an optional sign, below
  // a thousand million, with nine decimals at most; nothing else.
  static std::optional<Decimal> parse(std::string_view text);

  // Within those bounds, so that any two compare and subtract exactly.
  bool valid() const;

  std::string text() const;  // "4.9988", "-0.0012", "0.0002"
  double value() const;
  // To `places` decimals, half away from zero; more places only append zeros.
  Decimal rounded_to(int places) const;

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

// a − b, exactly, on the finer of the two scales.
Decimal difference(const Decimal& a, const Decimal& b);
// Whether |a| ≤ |b|, compared on the finer of the two scales.
bool magnitude_within(const Decimal& a, const Decimal& b);

}  // namespace trimbench
