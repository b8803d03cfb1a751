/*
 * Binds the shared test helpers to the M-539's channel count, jig select base and menu, so that a
 * caller gives just what varies: a port, a channel and its code, or the lower screen rows.
 */
#include "m539_calibration/testing/program_run.h"

#include "ports/port_map.h"

namespace trimbench::m539 {

bool code_or_select_port(std::uint16_t port) {
  // Built on the first call and kept, so filtering a long list of accesses does not build it
  // again.
  static const testing::PortFilter filter =
      testing::code_or_select_ports(m539_channel_count, m539_jig_select_base);
  return filter(port);
}

std::string code_and_select(int channel, int high_part, int low_part, bool current_loop) {
  return testing::code_and_select(channel, high_part, low_part, m539_jig_select_base, current_loop);
}

// The title fits on row 2 from column 10.
const std::string_view main_menu_rows = R"(

          -------------   M-539 CALABRATION PROGRAM -----------------

          1. PRESS <--  ,  --> Left , Right TO CHANGE CHANNEL.
          2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR.
          3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP.
          4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.
          5. PRESS <Q> to Quit.
)";

std::string screen_below_menu(std::string_view rows_9_to_25) {
  return testing::stacked_rows(main_menu_rows, rows_9_to_25);
}

}  // namespace trimbench::m539
