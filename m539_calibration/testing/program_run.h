/*
 * Binds the shared calibration run to the M-539's identity, entry point and layout, so that tests
 * drive run_m539 through M539Run.
 */
#pragma once

#include <string_view>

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

// A template argument of M539Run, so its values must be compile-time constants. The menu fills
// rows 1 to 8; expected screens continue from row 9.
inline constexpr testing::CalibrationLayout layout{m539_channel_count, m539_jig_select_base,
                                                   m539_dio_ports, main_menu_rows};

using M539Run = testing::CalibrationRun<m539_identity, run_m539, layout>;

}  // namespace trimbench::m539
