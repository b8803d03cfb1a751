#pragma once

#include <array>
#include <span>
#include <string_view>

#include "calibration/key_table.h"
#include "calibration/main_screen_loop.h"
#include "calibration/test_all.h"
#include "console/console.h"
#include "dio_test/loopback.h"
#include "text/help_table.h"

namespace trimbench {

// The keys of every key loop, before the program's own: held down, space stops the calibration
// step; Q quits; L runs the test-all sequence.
inline constexpr std::string_view hold_key = " ";
inline constexpr std::string_view quit_key = "Q";
inline constexpr std::string_view test_all_key = "L";
inline constexpr std::array<std::string_view, 3> key_loop_keys{hold_key, quit_key, test_all_key};
// As --help lists them, after the program's own.
inline constexpr std::array<HelpRow, 3> key_loop_help{{
    {"L",
     "test all, to check a board already trimmed: each channel is shown in each state for 5 s, "
     "too short to trim; Enter answers its prompts, E goes back to the main screen"},
    {"space", "held down, the screen and the outputs stand still"},
    {"Q", "quit; the board and the jig keep what was written last"},
}};

// What a calibration program gives its key loop.
template <typename Program>
struct KeyLoopParts {
  void (*step)(Program& program);  // the calibration step
  int channel_count;               // the channels of the test-all sequence
  const DioPorts& ports;           // the digital I/O test's, at the end of the sequence
  std::span<const KeyBinding<Program>> extra_keys;  // the program's own, after Q and L
  // What the program reads of every poll of its key loop, before the step; none for nothing.
  void (*after_poll)(Program& program) = nullptr;
};

// Polls without waiting until Q. On every poll but a space the calibration step runs, then Q,
// L and the program's own keys act, in that order, each on the key text as it then stands: after
// a test-all sequence that is the last poll of its last hold, where an F starts the M-517's
// voltage sweep.
template <typename Program>
KeyLoopEnd run_key_loop(Program& program, const KeyLoopParts<Program>& parts) {
  auto& state = program.state;
  while (!state.quit_requested) {
    state.key_text = program.console.poll_key();
    if (parts.after_poll != nullptr) {
      parts.after_poll(program);
    }
    if (state.key_text != hold_key) {
      parts.step(program);
    }
    if (is_key(state.key_text, quit_key)) {
      state.quit_requested = true;
    }
    if (is_key(state.key_text, test_all_key) &&
        test_all(program, parts.channel_count, parts.ports, parts.step) == SequenceEnd::abandoned) {
      return KeyLoopEnd::back_to_main_screen;
    }
    run_key_table<Program>(parts.extra_keys, state.key_text, program);
  }
  return KeyLoopEnd::quit;
}

}  // namespace trimbench
