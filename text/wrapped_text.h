#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trimbench {

// The words in lines of at most `width` characters, one space between words; a word wider than
// that is cut over as many lines as it needs. Always at least one line.
std::vector<std::string> wrapped(const std::vector<std::string>& words, std::size_t width);
// The same for a text whose words stand between spaces.
std::vector<std::string> wrapped(std::string_view text, std::size_t width);

}  // namespace trimbench
