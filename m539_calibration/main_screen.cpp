#include <array>

#include "calibration/main_screen_loop.h"
#include "calibration/test_all.h"
#include "console/placed_text.h"
#include "dio_test/dio_loopback_test.h"
#include "m539_calibration/trim_program.h"

namespace trimbench::m539 {

namespace {

constexpr std::array<PlacedText, 6> main_menu{{
    {2, 10, " -------------   M-539 CALABRATION PROGRAM -----------------"},
    {4, 10, " 1. PRESS <--  ,  --> Left , Right TO CHANGE CHANNEL."},
    {5, 10, " 2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR."},
    {6, 10, " 3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP."},
    {7, 10, " 4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.  "},
    {8, 10, " 5. PRESS <Q> to Quit."},
}};

KeyLoopEnd key_loop(TrimProgram& program) {
  trim_state& state = program.state;
  while (!state.quit_requested) {
    state.key_text = program.console.poll_key();
    state.scan_text = substring(state.key_text, 2, 1);
    const std::string& key = state.key_text;
    if (key != " ") {
      calibration_step(program);
    }
    if (key == "Q" || key == "q") {
      state.quit_requested = true;
    }
    if ((key == "L" || key == "l") && test_all(program, m539_channel_count, m539_dio_ports,
                                               calibration_step) == SequenceEnd::abandoned) {
      return KeyLoopEnd::back_to_main_screen;
    }
  }
  return KeyLoopEnd::quit;
}

}  // namespace

void run_m539(Console& console, PortIo& io) {
  console.select_segment(monochrome_segment);
  for (int relay = 0; relay < m539_jig_relay_count; ++relay) {
    write_port(io, m539_jig_relay_base + relay, relays_released);
  }
  TrimProgram program{console, io};
  console.clear_screen();
  show_main_screen(program, main_menu, refresh_outputs, key_loop);
}

}  // namespace trimbench::m539
