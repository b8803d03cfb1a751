/*
 * Adapts the shared calibration test helpers to the M-517 by supplying its channel count, its
 * meter select ports and its menu rows.
 */
#include "m517_calibration/testing/program_run.h"

#include "ports/port_map.h"

namespace trimbench::m517 {

bool code_or_select_port(std::uint16_t port) {
  // Built on the first call and kept, so later calls only apply the filter.
  static const testing::PortFilter filter =
      testing::code_or_select_ports(m517_channel_count, m517_jig_select_base);
  return filter(port);
}

// The shared helper takes the code in two parts: 4095 goes in as 15 and 255.
std::string code_and_select(int channel, int code, bool current_loop) {
  return testing::code_and_select(channel, code / 256, code % 256, m517_jig_select_base,
                                  current_loop);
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

// The menu fills rows 1 to 8, so the text passed in must begin with row 9.
std::string screen_below_menu(std::string_view rows_9_to_25) {
  return testing::stacked_rows(main_menu_rows, rows_9_to_25);
}

}  // namespace trimbench::m517
