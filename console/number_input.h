#pragma once

#include <string_view>

namespace trimbench {

struct TypedNumber {
  enum class Status { number, not_a_number, too_large };
  Status status = Status::number;
  float value = 0;
};

// Reads a line typed at a number prompt: blanks anywhere are ignored, an empty line is 0,
// decimals may have an E or D exponent, &H and &O (or & alone) give hexadecimal and octal.
TypedNumber read_typed_number(std::string_view line);

}  // namespace trimbench
