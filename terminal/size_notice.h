#pragma once

#include <string>
#include <vector>

namespace trimbench {

// The notice shown while the terminal is smaller than the screen: the size needed and the
// present one, wrapped to the terminal's width and never wider. Below the rows the full text
// needs, a shorter one stands in; it takes three rows at 10 columns, and is cut short where
// even those are missing.
std::vector<std::string> size_notice(int columns, int rows);

}  // namespace trimbench
