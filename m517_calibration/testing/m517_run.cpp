/*
 * Turns the M-517 program's expected port writes and screens into text that a test can compare
 * with a run.
 */
#include "m517_calibration/testing/m517_run.h"

#include "ports/port_map.h"

namespace trimbench::m517::testing {

// Each channel owns two ports, so the board's range ends just before board_base plus twice the
// channel count.
bool code_or_select_port(std::uint16_t port) {
  return port == m517_jig_select_base || port == m517_jig_select_base + 1 ||
         (port >= board_base && port < board_base + 2 * m517_channel_count);
}

// The chosen select is written before the other is cleared, and the words keep that order. Code
// 4095 on channel 3 gives 15 and 255 at board_base + 6 and + 7, then bit 8 on the chosen select.
std::string code_and_select(int channel, int code, bool current_loop) {
  const int port = board_base + 2 * channel;
  const std::string bit = std::to_string(1 << channel);
  const std::string voltage_select = std::to_string(m517_jig_select_base);
  const std::string current_select = std::to_string(m517_jig_select_base + 1);
  return std::to_string(port) + "=" + std::to_string(code / 256) + " " + std::to_string(port + 1) +
         "=" + std::to_string(code % 256) + " " +
         (current_loop ? current_select + "=" + bit + " " + voltage_select + "=0"
                       : voltage_select + "=" + bit + " " + current_select + "=0");
}

// The title is wider than the rest of row 2, so it stands on row 3 and row 2 stays empty.
const std::string_view main_menu_rows = R"(

 --------------------   M-517 CALABRATION PROGRAM -------------------
          1. PRESS < + > , < - > TO CHANGE CHANNEL.
          2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR.
          3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP.
          4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.
          5. PRESS < F > TO TEST VOLATEGE .
)";

// Only the lower text loses its opening line break; the one in main_menu_rows stands for the empty
// row 1.
std::string screen_below_menu(std::string_view rows_9_to_25) {
  if (rows_9_to_25.starts_with('\n')) {
    rows_9_to_25.remove_prefix(1);
  }
  return std::string(main_menu_rows) + std::string(rows_9_to_25);
}

}  // namespace trimbench::m517::testing
