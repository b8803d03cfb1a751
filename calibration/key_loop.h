#pragma once

#include <span>

#include "calibration/key_table.h"
#include "calibration/main_screen_loop.h"
#include "calibration/test_all.h"
#include "console/console.h"
#include "dio_test/dio_loopback_test.h"
#include "text/conversions.h"

namespace trimbench {

// What a calibration program gives its key loop.
template <typename Program>
struct KeyLoopParts {
  void (*step)(Program& program);  // the calibration step
  int channel_count;               // the channels of the test-all sequence
  const DioPorts& ports;           // the digital I/O test's, at the end of the sequence
  std::span<const KeyAction<Program>> extra_keys;  // the program's own, after Q and L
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
    // The M-539 knows its channel keys by their scan code, which only this poll reads.
    if constexpr (requires { state.scan_text; }) {
      state.scan_text = substring(state.key_text, 2, 1);
    }
    if (state.key_text != " ") {
      parts.step(program);
    }
    if (is_key(state.key_text, "Q")) {
      state.quit_requested = true;
    }
    if (is_key(state.key_text, "L") &&
        test_all(program, parts.channel_count, parts.ports, parts.step) == SequenceEnd::abandoned) {
      return KeyLoopEnd::back_to_main_screen;
    }
    act_on_key<Program>(parts.extra_keys, state.key_text, program);
  }
  return KeyLoopEnd::quit;
}

}  // namespace trimbench
