/*
 * Does exact arithmetic on decimal numbers kept as a whole count of their last digit. Two numbers
 * are first brought to the finer of their scales and then subtracted or compared as integers; only
 * value() leaves this for a double. The scaling does not check for overflow, so it relies on
 * numbers that are valid(), and parse() gives no others.
 */
#include "records/decimal.h"

#include <algorithm>
#include <cstdlib>

namespace trimbench {

namespace {

constexpr std::int64_t power_of_ten(int exponent) {
  std::int64_t power = 1;
  for (int i = 0; i < exponent; ++i) {
    power *= 10;
  }
  return power;
}

// Every valid number on the finest scale is below this, so that a difference stays inside 64 bits.
constexpr std::int64_t finest_bound = power_of_ten(18);

// The same number on a finer scale, of at most nine decimals.
std::int64_t units_at(const Decimal& number, int decimals) {
  // Needs decimals to be no less than the number's own. 4.9988 at five decimals is 49988 * 10 =
  // 499880.
  return number.units * power_of_ten(decimals - number.decimals);
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  Decimal number;
  bool point = false;
  int digits = 0;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      // Tested before the multiplication, so units stay below 10^18 and cannot overflow. Leading
      // zeros use up none of this room.
      if (number.units >= finest_bound / 10) {
        return std::nullopt;
      }
      number.units = number.units * 10 + (c - '0');
      ++digits;
      if (point && ++number.decimals > most_decimals) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  // Refuses a lone sign or point, and numbers short enough to count but too large, such as
  // 1000000000.
  if (digits == 0 || !number.valid()) {
    return std::nullopt;
  }
  if (negative) {
    number.units = -number.units;
  }
  return number;
}

bool Decimal::valid() const {
  if (decimals < 0 || decimals > most_decimals) {
    return false;
  }
  // The bound on units shrinks with the decimals: with 4 it is 10^18 / 10^5 = 10^13, which is
  // again a thousand million.
  const std::int64_t bound = finest_bound / power_of_ten(most_decimals - decimals);
  return units > -bound && units < bound;
}

std::string Decimal::text() const {
  std::string digits = std::to_string(std::llabs(units));
  if (decimals > 0) {
    if (digits.size() <= static_cast<std::size_t>(decimals)) {
      // Leaves at least one digit before the point: {-12, 4} has "12", gets three zeros to make
      // "00012", and ends as "-0.0012".
      digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  }
  return units < 0 ? "-" + digits : digits;
}

double Decimal::value() const {
  return static_cast<double>(units) / static_cast<double>(power_of_ten(decimals));
}

Decimal Decimal::rounded_to(int places) const {
  if (places >= decimals) {
    return {units_at(*this, places), places};
  }
  const std::int64_t step = power_of_ten(decimals - places);
  // Rounds the magnitude and puts the sign back, as integer division cuts towards zero. {499885,
  // 5} to four places is (499885 + 5) / 10 = 49989.
  const std::int64_t magnitude = (std::llabs(units) + step / 2) / step;
  return {units < 0 ? -magnitude : magnitude, places};
}

Decimal difference(const Decimal& a, const Decimal& b) {
  const int decimals = std::max(a.decimals, b.decimals);
  return {units_at(a, decimals) - units_at(b, decimals), decimals};
}

bool magnitude_within(const Decimal& a, const Decimal& b) {
  const int decimals = std::max(a.decimals, b.decimals);
  return std::llabs(units_at(a, decimals)) <= std::llabs(units_at(b, decimals));
}

}  // namespace trimbench
