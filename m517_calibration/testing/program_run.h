#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "calibration/calibration_mode.h"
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

// The routing of a step by calibration state and channel: the jig's relays, then its meter
// select.
inline constexpr std::array<std::array<std::string_view, m517_channel_count>, 3> routing_table{{
    {"748=255 736=255 737=255 749=254 672=1 673=0", "748=255 736=255 737=255 749=253 672=2 673=0",
     "748=255 736=255 737=255 749=251 672=4 673=0", "748=255 736=255 737=255 749=247 672=8 673=0",
     "748=255 736=255 737=255 749=239 672=16 673=0",
     "748=255 736=255 737=255 749=223 672=32 673=0"},
    {"748=255 736=255 737=255 749=191 672=1 673=0", "748=255 736=255 737=255 749=127 672=2 673=0",
     "749=255 736=255 737=255 748=254 672=4 673=0", "749=255 736=255 737=255 748=253 672=8 673=0",
     "749=255 736=255 737=255 748=251 672=16 673=0",
     "749=255 736=255 737=255 748=247 672=32 673=0"},
    {"748=255 749=255 750=255 748=239 736=255 737=255 673=1 672=0",
     "748=255 749=255 750=255 748=223 736=255 737=255 673=2 672=0",
     "748=255 749=255 750=255 748=191 736=255 737=255 673=4 672=0",
     "748=255 749=255 750=255 748=127 736=255 737=255 673=8 672=0",
     "748=255 749=255 750=255 737=4 736=255 737=255 736=4 737=4 673=16 672=0",
     "748=255 749=255 750=255 737=8 736=255 737=255 736=8 737=8 673=32 672=0"},
}};

inline constexpr testing::CalibrationLayout layout{
    m517_channel_count,
    m517_jig_select_base,
    m517_dio_ports,
    main_menu_rows,
    {routing_table[0], routing_table[1], routing_table[2]},
};

using M517Run = testing::CalibrationRun<m517trim_identity, run_m517trim, layout>;

// The high and low byte of a step's code in each state: full scale, mid-scale, and full scale
// for the loop, whose zero the M-517 has there.
inline constexpr std::array<std::array<int, 2>, 3> step_code_bytes{{{15, 255}, {8, 0}, {15, 255}}};

// Every write of a step: its code, then its routing.
inline std::string step_writes_of(CalibrationState state, int channel) {
  const std::array<int, 2>& code = step_code_bytes[static_cast<std::size_t>(state)];
  return M517Run::step_writes_of(state, channel, code[0], code[1]);
}

}  // namespace trimbench::m517
