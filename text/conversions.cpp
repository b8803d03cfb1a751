/*
 * Rounds single-precision arguments to whole numbers, checks their range and turns them into text
 * or integers; truncate and floor do neither step. For the text operations the shared 16-bit check
 * runs before the narrower one, so the size of a bad value decides between overflow and
 * illegal_function_call.
 */
#include "text/conversions.h"

#include <cmath>

#include "text/fatal_error.h"

namespace trimbench {

namespace {

// Nearest whole number, ties to even; NaN stays NaN and fails every range test.
double round_half_even(float value) {
  return std::nearbyint(static_cast<double>(value));
}

bool within(double value, double low, double high) {
  return value >= low && value <= high;
}

double whole_argument(float value, Operation operation) {
  const double whole = round_half_even(value);
  if (!within(whole, -32768, 32767)) {
    throw FatalError{overflow, operation};
  }
  return whole;
}

}  // namespace

std::string char_text(float code) {
  const double whole = whole_argument(code, Operation::char_text);
  // 256 passes the 16-bit check and fails here; 40000 has already left as an overflow.
  if (!within(whole, 0, 255)) {
    throw FatalError{illegal_function_call, Operation::char_text};
  }
  return std::string(1, static_cast<char>(static_cast<std::uint8_t>(whole)));
}

std::string repeat_char(float count, std::string_view text) {
  const double whole = whole_argument(count, Operation::repeat_char);
  // An empty text is refused even for a count of 0, because front() needs a character.
  if (whole < 0 || text.empty()) {
    throw FatalError{illegal_function_call, Operation::repeat_char};
  }
  return std::string(static_cast<std::size_t>(whole), text.front());
}

std::string substring(std::string_view text, float start, float length) {
  const double first = whole_argument(start, Operation::substring);
  const double count = whole_argument(length, Operation::substring);
  if (first < 1 || count < 0) {
    throw FatalError{illegal_function_call, Operation::substring};
  }
  const auto offset = static_cast<std::size_t>(first) - 1;
  // Positions count from 1. A start past the end gives an empty text, where substr would throw
  // beyond size().
  if (offset >= text.size()) {
    return {};
  }
  return std::string(text.substr(offset, static_cast<std::size_t>(count)));
}

std::int16_t round_to_int16(float value) {
  return static_cast<std::int16_t>(whole_argument(value, Operation::round_to_int16));
}

std::uint16_t to_port_word(float value) {
  const double whole = round_half_even(value);
  if (!within(whole, -32768, 65535)) {
    throw FatalError{overflow, Operation::to_port_word};
  }
  // -1 becomes 65535 and -32768 becomes 32768.
  return static_cast<std::uint16_t>(whole < 0 ? whole + 65536 : whole);
}

float truncate(float value) {
  return std::trunc(value);
}

float floor(float value) {
  return std::floor(value);
}

}  // namespace trimbench
