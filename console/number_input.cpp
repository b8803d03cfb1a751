/*
 * Turns a typed line into a status and a float. read_typed_number first packs the line into a
 * fixed buffer, without blanks and in upper case, and then chooses a reader by prefix; the readers
 * count on that packing and know only capital letters. Radix digits are summed in a double, while
 * decimals are checked for form before from_chars converts them. A result other than a number
 * carries the value 0.
 */
#include "console/number_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "console/line_editor.h"

namespace trimbench {

namespace {

using Status = TypedNumber::Status;

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The radix itself stands for "no digit", so one comparison refuses both foreign characters and
// digits too big for the radix: 8 in octal gives 8, which is not below 8, hence -1.
int digit_value(char c, int radix) {
  int value = radix;
  if (is_digit(c)) {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < radix ? value : -1;
}

TypedNumber from_double(double value) {
  // Written as a negated <= so that a NaN fails it too. The test must come before the cast, since
  // converting a double outside float's range is undefined.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
    return {Status::too_large, 0};
  }
  return {Status::number, static_cast<float>(value)};
}

TypedNumber read_radix(std::string_view digits, int radix) {
  if (digits.empty()) {
    return {Status::not_a_number, 0};
  }
  double value = 0;
  for (const char c : digits) {
    const int digit = digit_value(c, radix);
    if (digit < 0) {
      return {Status::not_a_number, 0};
    }
    // No overflow check is needed: the longest input, 253 hexadecimal digits, stays below 2^1012,
    // which a double holds, and from_double then refuses it.
    value = value * radix + digit;
  }
  return from_double(value);
}

// Checks the decimal form and rewrites a D exponent as E, ready for from_chars.
bool is_decimal(std::string_view text, std::array<char, line_capacity>& out, std::size_t& length) {
  // out needs no bounds check: at most one character is copied for each one read, and text comes
  // from a buffer of the same capacity.
  std::size_t i = 0;
  length = 0;
  auto copy = [&](char c) { out[length++] = c; };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    copy(text[i++]);
  }
  std::size_t mantissa_digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++mantissa_digits) {
    copy(text[i]);
  }
  if (i < text.size() && text[i] == '.') {
    copy(text[i++]);
    for (; i < text.size() && is_digit(text[i]); ++i, ++mantissa_digits) {
      copy(text[i]);
    }
  }
  // Digits on either side of the point will do: "5." and "-.5" pass, "." and "-" don't.
  if (mantissa_digits == 0) {
    return false;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'D')) {
    copy('E');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      copy(text[i++]);
    }
    const std::size_t first_exponent_digit = i;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      copy(text[i]);
    }
    if (i == first_exponent_digit) {
      return false;
    }
  }
  return i == text.size();
}

// Whether a decimal beyond even a double's range is too large rather than too small: the
// power of ten of its first significant digit decides.
bool is_huge(std::string_view form) {
  // The cap keeps a long exponent from overflowing. It can't change the sign of the sum, because a
  // line's digits move magnitude by 255 at most.
  constexpr long exponent_limit = 100000;
  std::size_t i = form.starts_with('-') ? 1 : 0;
  long magnitude = 0;
  bool significant = false;
  for (; i < form.size() && is_digit(form[i]); ++i) {
    significant = significant || form[i] != '0';
    magnitude += significant ? 1 : 0;
  }
  if (i < form.size() && form[i] == '.') {
    for (++i; i < form.size() && is_digit(form[i]); ++i) {
      significant = significant || form[i] != '0';
      // Zeros between the point and the first significant digit lower the power: 0.01E400 gives -1
      // + 400, so it is huge, while 1E-99999999 gives 1 - 100000 and is not.
      magnitude -= significant ? 0 : 1;
    }
  }
  long exponent = 0;
  if (i < form.size() && form[i] == 'E') {
    const bool negative = ++i < form.size() && form[i] == '-';
    if (i < form.size() && (form[i] == '-' || form[i] == '+')) {
      ++i;
    }
    for (; i < form.size(); ++i) {
      exponent = std::min(exponent * 10 + (form[i] - '0'), exponent_limit);
    }
    exponent = negative ? -exponent : exponent;
  }
  return magnitude + exponent > 0;
}

TypedNumber read_decimal(std::string_view text) {
  std::array<char, line_capacity> form{};
  std::size_t length = 0;
  if (!is_decimal(text, form, length)) {
    return {Status::not_a_number, 0};
  }
  // from_chars takes a leading minus but no plus.
  const char* first = form[0] == '+' ? form.data() + 1 : form.data();
  const char* last = form.data() + length;
  float value = 0;
  if (std::from_chars(first, last, value).ec == std::errc{}) {
    return {Status::number, value};
  }
  // Out of float's range may mean too large or too small, and a double tells which: 1E39 exceeds
  // the largest float, 1E-50 is cast to 0.
  double wide = 0;
  if (std::from_chars(first, last, wide).ec == std::errc{}) {
    return from_double(wide);
  }
  return is_huge(std::string_view(first, static_cast<std::size_t>(last - first)))
             ? TypedNumber{Status::too_large, 0}
             : TypedNumber{Status::number, 0};
}

}  // namespace

TypedNumber read_typed_number(std::string_view line) {
  std::array<char, line_capacity> packed{};
  std::size_t length = 0;
  for (const char c : line) {
    if (c == ' ' || c == '\t') {
      continue;
    }
    if (length == packed.size()) {
      return {Status::not_a_number, 0};
    }
    packed[length++] = upper(c);
  }
  const std::string_view text(packed.data(), length);
  if (text.empty()) {
    return {Status::number, 0};
  }
  // The two-character prefixes go first; under the bare & their letter would be read as an octal
  // digit and refused.
  if (text.starts_with("&H")) {
    return read_radix(text.substr(2), 16);
  }
  if (text.starts_with("&O")) {
    return read_radix(text.substr(2), 8);
  }
  if (text.starts_with("&")) {
    return read_radix(text.substr(1), 8);
  }
  return read_decimal(text);
}

}  // namespace trimbench
