#pragma once

#include <array>
#include <string>
#include <string_view>

namespace trimbench {

inline constexpr int big_digit_rows = 3;

// A meter reading drawn large, three rows of code page 437 half and full blocks: each digit and
// the minus sign three columns wide and a column apart, the point one column. Characters
// without a shape of their own come out blank.
std::array<std::string, big_digit_rows> big_text(std::string_view text);

}  // namespace trimbench
