/*
 * Holds what the tests expect the M-539 program to print and to write to its ports, and binds that
 * to the program itself. The menu text and the routing table are gathered into one layout, and
 * M539Run combines that layout with the program's identity and its run_m539 entry point. A test
 * creates an M539Run and compares the recorded bus writes and screens with what its helpers build.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "calibration/calibration_mode.h"
#include "calibration/testing/calibration_run.h"
#include "m539_calibration/trim_program.h"
#include "ports/port_map.h"

namespace trimbench::m539 {

// The title fits on row 2 from column 10.
inline constexpr std::string_view main_menu_rows = R"(

          -------------   M-539 CALABRATION PROGRAM -----------------

          1. PRESS <--  ,  --> Left , Right TO CHANGE CHANNEL.
          2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR.
          3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP.
          4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.
          5. PRESS <Q> to Quit.
)";

// The routing of a step by calibration state and channel: the relays released, the channel's
// relay line, then the meter select.
inline constexpr std::array<std::array<std::string_view, m539_channel_count>, 3> routing_table{{
    {"673=255 674=255 674=255 672=253 640=1 641=0", "673=255 674=255 674=255 672=247 640=2 641=0",
     "673=255 674=255 674=255 672=223 640=4 641=0", "673=255 674=255 674=255 672=127 640=8 641=0",
     "672=255 674=255 674=255 673=253 640=16 641=0", "672=255 674=255 674=255 673=247 640=32 641=0",
     "672=255 674=255 674=255 673=223 640=64 641=0",
     "672=255 674=255 674=255 673=127 640=128 641=0"},
    {"673=255 674=255 674=255 672=254 640=1 641=0", "673=255 674=255 674=255 672=251 640=2 641=0",
     "673=255 674=255 674=255 672=239 640=4 641=0", "673=255 674=255 674=255 672=191 640=8 641=0",
     "672=255 674=255 674=255 673=254 640=16 641=0", "672=255 674=255 674=255 673=251 640=32 641=0",
     "672=255 674=255 674=255 673=239 640=64 641=0",
     "672=255 674=255 674=255 673=191 640=128 641=0"},
    {"672=255 673=255 674=254 641=1 640=0", "672=255 673=255 674=253 641=2 640=0",
     "672=255 673=255 674=251 641=4 640=0", "672=255 673=255 674=247 641=8 640=0",
     "672=255 673=255 674=239 641=16 640=0", "672=255 673=255 674=223 641=32 640=0",
     "672=255 673=255 674=191 641=64 640=0", "672=255 673=255 674=127 641=128 640=0"},
}};

// A constant expression, because M539Run takes it as a template argument. The routing rows go in
// unchanged, so their order here is the table's. In a routing entry one cleared bit picks the
// relay: channel 1 of the first row writes 672=247, which is 255 less 8, then 640=2 for the meter.
inline constexpr testing::CalibrationLayout layout{
    m539_channel_count,
    m539_jig_select_base,
    m539_dio_ports,
    main_menu_rows,
    {routing_table[0], routing_table[1], routing_table[2]},
};

using M539Run = testing::CalibrationRun<m539_identity, run_m539, layout>;

}  // namespace trimbench::m539
