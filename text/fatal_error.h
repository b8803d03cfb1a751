#pragma once

#include <cstdint>
#include <string_view>

namespace trimbench {

inline constexpr std::string_view overflow = "Overflow";
inline constexpr std::string_view illegal_function_call = "Illegal function call";

// The operation that raised a fatal error; its number is the second group of the report's
// address, so the same failure always reports the same place.
enum class Operation : std::uint16_t {
  move_cursor = 0x0101,
  char_text = 0x0102,
  repeat_char = 0x0103,
  substring = 0x0104,
  print_formatted = 0x0105,
  round_to_int16 = 0x0201,
  to_port_word = 0x0202,
};

// Thrown by a console operation given a value outside its range; the program's entry reports
// it and ends the program.
struct FatalError {
  std::string_view message;
  Operation operation;
};

}  // namespace trimbench
