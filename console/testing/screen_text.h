#pragma once

#include <string>

#include "console/screen.h"

namespace trimbench::testing {

// One row as UTF-8 text, its trailing spaces left out.
std::string row_text(const Screen& screen, int row);

// All 25 rows, each as row_text gives it and ending in "\n", so a golden shows the whole screen.
std::string full_screen_text(const Screen& screen);

}  // namespace trimbench::testing
