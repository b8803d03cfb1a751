#include "text/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "text/fatal_error.h"

namespace trimbench {
namespace {

template <typename Word, std::size_t count>
constexpr std::array<Word, count> powers_of(Word base) {
  std::array<Word, count> powers{};
  Word power = 1;
  for (auto& entry : powers) {
    entry = power;
    power = static_cast<Word>(power * base);
  }
  return powers;
}

constexpr auto power_of_ten = powers_of<std::uint64_t, 19>(10);
// Up to 5^13, the largest power of five below 2^32.
constexpr auto power_of_five = powers_of<std::uint32_t, 14>(5);

constexpr int max_field_positions = 24;

int digit_count(std::uint64_t digits) {
  int count = 1;
  while (count < 19 && digits >= power_of_ten[static_cast<std::size_t>(count)]) {
    ++count;
  }
  return count;
}

// An unsigned integer just wide enough for the worst cases below: m·5^61 (166 bits) when
// scaling the smallest values up, m·2^104 (128 bits) before scaling the largest down.
class WideInt {
 public:
  explicit WideInt(std::uint32_t value) { limbs_[0] = value; }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
  }

  void divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
      const std::uint64_t current = (remainder << 32) | *limb;
      *limb = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
  }

  void shift_left(int bits) {
    const auto words = static_cast<std::size_t>(bits / 32);
    const int rest = bits % 32;
    for (std::size_t i = size; i-- > 0;) {
      std::uint64_t moved = 0;
      if (i >= words) {
        moved = std::uint64_t{limbs_[i - words]} << rest;
        if (i > words) {
          moved |= std::uint64_t{limbs_[i - words - 1]} << rest >> 32;
        }
      }
      limbs_[i] = static_cast<std::uint32_t>(moved);
    }
  }

  void shift_right(int bits) {
    const auto words = static_cast<std::size_t>(bits / 32);
    const int rest = bits % 32;
    for (std::size_t i = 0; i < size; ++i) {
      std::uint64_t moved = 0;
      if (i + words < size) {
        moved = std::uint64_t{limbs_[i + words]} >> rest;
        if (i + words + 1 < size) {
          moved |= std::uint64_t{limbs_[i + words + 1]} << (32 - rest);
        }
      }
      limbs_[i] = static_cast<std::uint32_t>(moved);
    }
  }

  // Callers only ask once the value is below 2^64.
  std::uint64_t low() const { return std::uint64_t{limbs_[1]} << 32 | limbs_[0]; }

 private:
  static constexpr std::size_t size = 6;
  std::array<std::uint32_t, size> limbs_{};
};

// The value is digits × 10^exponent; digits has no trailing zeros and is 0 only for zero.
struct Decimal {
  std::uint64_t digits = 0;
  int exponent = 0;
  bool negative = false;
};

void drop_trailing_zeros(Decimal& decimal) {
  if (decimal.digits == 0) {
    decimal.exponent = 0;
    return;
  }
  while (decimal.digits % 10 == 0) {
    decimal.digits /= 10;
    ++decimal.exponent;
  }
}

// Half away from zero: only the first dropped digit decides.
Decimal round_to(Decimal decimal, int count) {
  const int present = digit_count(decimal.digits);
  if (decimal.digits == 0 || present <= count) {
    return decimal;
  }
  const int dropped = present - count;
  const std::uint64_t first_dropped =
      decimal.digits / power_of_ten[static_cast<std::size_t>(dropped - 1)] % 10;
  decimal.digits /= power_of_ten[static_cast<std::size_t>(dropped)];
  if (first_dropped >= 5) {
    ++decimal.digits;
  }
  decimal.exponent += dropped;
  drop_trailing_zeros(decimal);
  return decimal;
}

// The first 17 significant digits of the exact value m × 2^binary_exponent, cut off rather than
// rounded, as digits × 10^exponent. Exact integers rather than a correctly rounded conversion of
// the double: some floats are ties at 16 digits, and those conversions round ties to even.
Decimal leading_digits(std::uint32_t m, int binary_exponent) {
  constexpr std::uint32_t ten_to_9 = 1000000000;
  const int top_bit = binary_exponent + static_cast<int>(std::bit_width(m)) - 1;
  // floor(top_bit × log10 2), exact over the whole float range; the leading digit's power is
  // this or one more.
  const int estimate = (top_bit * 78913) >> 18;
  const int scale = 16 - estimate;

  WideInt wide(m);
  if (scale >= 0) {
    for (int left = scale; left > 0; left -= 13) {
      wide.multiply(power_of_five[static_cast<std::size_t>(std::min(left, 13))]);
    }
    const int shift = binary_exponent + scale;
    if (shift >= 0) {
      wide.shift_left(shift);
    } else {
      wide.shift_right(-shift);
    }
  } else {
    wide.shift_left(binary_exponent);
    for (int left = -scale; left > 0; left -= 9) {
      wide.divide(left >= 9
                      ? ten_to_9
                      : static_cast<std::uint32_t>(power_of_ten[static_cast<std::size_t>(left)]));
    }
  }
  Decimal decimal{wide.low(), -scale, false};
  if (decimal.digits >= power_of_ten[17]) {
    decimal.digits /= 10;
    ++decimal.exponent;
  }
  return decimal;
}

// The decimal form shared by both formats: the exact value rounded to 16 significant digits.
Decimal decimal_form(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto stored_exponent = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t m = bits & 0x7FFFFF;
  int binary_exponent = -149;
  if (stored_exponent != 0) {
    m |= 0x800000;
    binary_exponent = stored_exponent - 150;
  }
  if (m == 0) {
    return Decimal{};
  }
  Decimal decimal = round_to(leading_digits(m, binary_exponent), 16);
  decimal.negative = (bits >> 31) != 0;
  return decimal;
}

// Digit characters of a decimal form, most significant first.
struct DigitText {
  explicit DigitText(std::uint64_t digits)
      : count(static_cast<int>(std::to_chars(text, text + sizeof text, digits).ptr - text)) {}

  // The digit at index (0 = most significant), zero beyond the string's end.
  char at(int index) const {
    return index >= 0 && index < count ? text[static_cast<std::size_t>(index)] : '0';
  }

  char text[20];
  int count;
};

class Writer {
 public:
  void put(char c) { text_[size_++] = c; }
  void put(char c, int count) {
    for (int i = 0; i < count; ++i) {
      put(c);
    }
  }
  void put_digits(const DigitText& digits, int from, int count) {
    for (int i = 0; i < count; ++i) {
      put(digits.at(from + i));
    }
  }
  // At least two digits; a float's decimal exponent never needs a third.
  void put_exponent(int exponent) {
    put('E');
    put(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) {
      put('0');
    }
    size_ = static_cast<std::size_t>(std::to_chars(text_ + size_, text_ + capacity, magnitude).ptr -
                                     text_);
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  // The widest field: "%", sign, 28 whole digits, point and decimals, within 24 positions.
  static constexpr std::size_t capacity = 48;
  char text_[capacity];
  std::size_t size_ = 0;
};

// Neither can come from a program's own arithmetic; short, fixed texts keep the layout stable.
std::string_view special_text(float value) {
  if (std::isnan(value)) {
    return " NAN";
  }
  return std::signbit(value) ? "-INF" : " INF";
}

void write_free(Writer& out, float value) {
  const Decimal decimal = round_to(decimal_form(value), 7);
  const DigitText digits(decimal.digits);
  const int count = digits.count;
  const int exponent = decimal.exponent;
  out.put(decimal.negative ? '-' : ' ');
  if (exponent >= -7 && exponent <= 7 && count + exponent <= 7) {
    const int whole = count + exponent;
    if (whole >= 1) {
      out.put_digits(digits, 0, whole);
      if (whole < count) {
        out.put('.');
        out.put_digits(digits, whole, count - whole);
      }
    } else {
      out.put('.');
      out.put('0', -whole);
      out.put_digits(digits, 0, count);
    }
    return;
  }
  out.put(digits.at(0));
  if (count > 1) {
    out.put('.');
    out.put_digits(digits, 1, count - 1);
  }
  out.put_exponent(exponent + count - 1);
}

struct Field {
  std::size_t begin = 0;
  std::size_t end = 0;
  int whole_places = 0;
  int decimal_places = 0;
  bool has_point = false;
};

// The field is the first run of "#", with a "." and a further run of "#" if they follow it
// directly; everything else in the template is literal text.
Field find_field(std::string_view tmpl) {
  Field field;
  field.begin = tmpl.find('#');
  if (field.begin == std::string_view::npos) {
    throw FatalError{illegal_function_call, Operation::print_formatted};
  }
  std::size_t at = field.begin;
  const auto run = [&] {
    const std::size_t start = at;
    while (at < tmpl.size() && tmpl[at] == '#') {
      ++at;
    }
    return static_cast<int>(at - start);
  };
  field.whole_places = run();
  if (at < tmpl.size() && tmpl[at] == '.') {
    field.has_point = true;
    ++at;
    field.decimal_places = run();
  }
  field.end = at;
  if (field.whole_places + field.decimal_places > max_field_positions) {
    throw FatalError{illegal_function_call, Operation::print_formatted};
  }
  return field;
}

void write_exponent_field(Writer& out, const Decimal& decimal, const Field& field) {
  const int before_point = std::max(field.whole_places - 1, 1);
  const Decimal rounded = round_to(decimal, before_point + field.decimal_places);
  const DigitText digits(rounded.digits);
  const int first_digit_power = rounded.exponent + digits.count - 1;
  out.put(' ', field.whole_places - before_point - (decimal.negative ? 1 : 0));
  if (decimal.negative) {
    out.put('-');
  }
  out.put_digits(digits, 0, before_point);
  if (field.has_point) {
    out.put('.');
    out.put_digits(digits, before_point, field.decimal_places);
  }
  out.put_exponent(first_digit_power - (before_point - 1));
}

void write_field(Writer& out, float value, const Field& field) {
  if (!std::isfinite(value)) {
    const std::string_view text = special_text(value);
    const int width = field.whole_places + (field.has_point ? 1 + field.decimal_places : 0);
    out.put(' ', width - static_cast<int>(text.size()));
    for (const char c : text) {
      out.put(c);
    }
    return;
  }
  const Decimal decimal = decimal_form(value);
  const int places = digit_count(decimal.digits) + decimal.exponent + field.decimal_places;
  // Too small to reach the last place even by rounding up: zero, keeping its sign.
  const Decimal rounded = places < 0 ? Decimal{0, 0, decimal.negative} : round_to(decimal, places);
  const DigitText digits(rounded.digits);
  const int whole = rounded.digits == 0 ? 0 : std::max(digits.count + rounded.exponent, 0);
  const int width = whole + (decimal.negative ? 1 : 0);
  const int spaces = field.whole_places - width;
  if (spaces < 0) {
    out.put('%');
  }
  if (spaces < -4) {
    write_exponent_field(out, decimal, field);
    return;
  }
  const bool leading_zero = whole == 0 && spaces >= 1;
  out.put(' ', spaces - (leading_zero ? 1 : 0));
  if (decimal.negative) {
    out.put('-');
  }
  if (leading_zero) {
    out.put('0');
  }
  out.put_digits(digits, 0, whole);
  if (field.has_point) {
    out.put('.');
    out.put_digits(digits, digits.count + rounded.exponent, field.decimal_places);
  }
}

}  // namespace

std::string format_free(float value) {
  if (!std::isfinite(value)) {
    return std::string(special_text(value));
  }
  Writer out;
  write_free(out, value);
  return std::string(out.view());
}

std::string format_template(std::string_view tmpl, float value) {
  const Field field = find_field(tmpl);
  Writer out;
  write_field(out, value, field);
  const std::string_view before = tmpl.substr(0, field.begin);
  const std::string_view after = tmpl.substr(field.end);
  std::string text;
  text.reserve(before.size() + out.view().size() + after.size());
  text.append(before).append(out.view()).append(after);
  return text;
}

}  // namespace trimbench
