#pragma once

#include <array>
#include <span>
#include <string_view>

#include "console/placed_text.h"

namespace trimbench {

// How a calibration program's key loop ends: Q, or a test-all sequence abandoned with E.
enum class KeyLoopEnd { quit, back_to_main_screen };

// The title and the menu of a calibration program's main screen: its title on row 2, its
// channel keys on row 4 and its own row 8; rows 5 to 7, the mode keys and the tests, are the same
// in both programs.
constexpr std::array<PlacedText, 6> main_menu(PlacedText title, std::string_view channel_keys,
                                              std::string_view last_row) {
  return {{
      title,
      {4, 10, channel_keys},
      {5, 10, " 2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR."},
      {6, 10, " 3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP."},
      {7, 10, " 4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.  "},
      {8, 10, last_row},
  }};
}

// A calibration program's main screen: refresh draws the scale and brings the board and the jig
// to the program's state; the title and menu are printed over whatever the screen shows; then
// key_loop runs. An abandoned test-all sequence comes back here by this loop rather than a new
// call, so the stack stays as it was however often the operator abandons it.
template <typename Program, typename Refresh, typename KeyLoop>
[[noreturn]] void show_main_screen(Program& program, std::span<const PlacedText> menu,
                                   Refresh refresh, KeyLoop key_loop) {
  for (;;) {
    refresh(program);
    program.state.quit_requested = false;
    for (const PlacedText& line : menu) {
      print_at(program.console, line);
    }
    if (key_loop(program) == KeyLoopEnd::quit) {
      program.console.end_program();
    }
  }
}

}  // namespace trimbench
