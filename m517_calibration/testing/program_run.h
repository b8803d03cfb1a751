#pragma once

#include <string_view>

#include "calibration/testing/calibration_run.h"
#include "m517_calibration/trim_program.h"
#include "ports/port_map.h"

namespace trimbench::m517 {

// The title is wider than the rest of row 2, so it stands on row 3 and row 2 stays empty.
inline constexpr std::string_view main_menu_rows = R"(


 --------------------   M-517 CALABRATION PROGRAM -------------------
          1. PRESS < + > , < - > TO CHANGE CHANNEL.
          2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR.
          3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP.
          4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.
          5. PRESS < F > TO TEST VOLATEGE .
)";

inline constexpr testing::CalibrationLayout layout{m517_channel_count, m517_jig_select_base,
                                                   m517_dio_ports, main_menu_rows};

using M517Run = testing::CalibrationRun<m517trim_identity, run_m517trim, layout>;

}  // namespace trimbench::m517
