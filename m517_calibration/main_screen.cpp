#include <array>

#include "calibration/main_screen_loop.h"
#include "calibration/test_all.h"
#include "console/placed_text.h"
#include "m517_calibration/jig_ports.h"
#include "m517_calibration/trim_program.h"

namespace trimbench::m517 {

namespace {

// The title is wider than the rest of row 2, so it lands on row 3 from column 1.
constexpr std::array<PlacedText, 6> main_menu{{
    {2, 15, " --------------------   M-517 CALABRATION PROGRAM -------------------"},
    {4, 10, " 1. PRESS < + > , < - > TO CHANGE CHANNEL."},
    {5, 10, " 2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR."},
    {6, 10, " 3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP."},
    {7, 10, " 4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.  "},
    {8, 10, " 5. PRESS < F > TO TEST VOLATEGE ."},
}};

KeyLoopEnd key_loop(TrimProgram& program) {
  trim_state& state = program.state;
  while (!state.quit_requested) {
    state.key_text = program.console.poll_key();
    // The shared key text: after a test-all sequence the F test sees its last poll.
    const std::string& key = state.key_text;
    if (key != " ") {
      calibration_step(program);
    }
    if (key == "Q" || key == "q") {
      state.quit_requested = true;
    }
    if ((key == "L" || key == "l") && test_all(program, m517_channel_count, m517_dio_ports,
                                               calibration_step) == SequenceEnd::abandoned) {
      return KeyLoopEnd::back_to_main_screen;
    }
    if (key == "F" || key == "f") {
      voltage_sweep(program);
    }
  }
  return KeyLoopEnd::quit;
}

}  // namespace

void run_m517trim(Console& console, PortIo& io) {
  console.select_segment(colour_segment);
  for (const int relay : {relay_first, relay_second, relay_low_first, relay_low_second}) {
    write_relay(io, relay, relays_released);
  }
  TrimProgram program{console, io};
  console.clear_screen();
  show_main_screen(program, main_menu, refresh_outputs, key_loop);
}

}  // namespace trimbench::m517
