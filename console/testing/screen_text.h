#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace trimbench::testing {

// One row as UTF-8 text, its trailing spaces left out.
std::string row_text(const Screen& screen, int row);

// All 25 rows, each as row_text gives it and ending in "\n", so a golden shows the whole screen.
std::string full_screen_text(const Screen& screen);

// The columns of a row whose attribute is not the normal one, as ranges ("10-59", "22", "3, 7-8"),
// so that a test shows at a glance where a highlight stands; empty where there is none.
std::string highlighted_columns(const Screen& screen, int row);

// A whole screen's golden from two goldens of rows, the upper ones and those below them, each as
// full_screen_text shows its rows; either may start on the line after its opening quote.
std::string stacked_rows(std::string_view upper, std::string_view lower);

// The characters of a UTF-8 text, one an entry.
std::vector<std::string> utf8_characters(std::string_view text);

}  // namespace trimbench::testing
