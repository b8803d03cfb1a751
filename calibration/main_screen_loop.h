#pragma once

#include <span>

#include "console/placed_text.h"

namespace trimbench {

// How a calibration program's key loop ends: Q, or a test-all sequence abandoned with E.
enum class KeyLoopEnd { quit, back_to_main_screen };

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
