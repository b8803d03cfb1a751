#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/testing/screen_text.h"
#include "launch/testing/headless_run.h"
#include "m539_calibration/trim_program.h"

namespace trimbench::m539 {

using M539Run = testing::ProgramRun<m539_identity, run_m539>;

// The board's code registers and the jig's meter select.
bool code_or_select_port(std::uint16_t port);
// A channel's code parts, then its meter select, as writes_text shows them.
std::string code_and_select(int channel, int high_part, int low_part, bool current_loop);

// Rows 1 to 8 of every screen after start-up: the title and the menu.
extern const std::string_view main_menu_rows;
// A whole screen of the program as full_screen_text shows it, given from row 9 on; a golden may
// start on the line after its opening quote.
std::string screen_below_menu(std::string_view rows_9_to_25);

}  // namespace trimbench::m539
