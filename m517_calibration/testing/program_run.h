#pragma once

#include <array>
#include <cstddef>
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

inline constexpr testing::CalibrationLayout layout{m517_channel_count, m517_jig_select_base,
                                                   m517_dio_ports, main_menu_rows};

// Every write of a step by calibration state and channel: the channel's code, then the jig's
// relays and meter select.
inline constexpr std::array<std::array<std::string_view, m517_channel_count>, 3> step_writes_table{{
    {"704=15 705=255 748=255 736=255 737=255 749=254 672=1 673=0",
     "706=15 707=255 748=255 736=255 737=255 749=253 672=2 673=0",
     "708=15 709=255 748=255 736=255 737=255 749=251 672=4 673=0",
     "710=15 711=255 748=255 736=255 737=255 749=247 672=8 673=0",
     "712=15 713=255 748=255 736=255 737=255 749=239 672=16 673=0",
     "714=15 715=255 748=255 736=255 737=255 749=223 672=32 673=0"},
    {"704=8 705=0 748=255 736=255 737=255 749=191 672=1 673=0",
     "706=8 707=0 748=255 736=255 737=255 749=127 672=2 673=0",
     "708=8 709=0 749=255 736=255 737=255 748=254 672=4 673=0",
     "710=8 711=0 749=255 736=255 737=255 748=253 672=8 673=0",
     "712=8 713=0 749=255 736=255 737=255 748=251 672=16 673=0",
     "714=8 715=0 749=255 736=255 737=255 748=247 672=32 673=0"},
    {"704=15 705=255 748=255 749=255 750=255 748=239 736=255 737=255 673=1 672=0",
     "706=15 707=255 748=255 749=255 750=255 748=223 736=255 737=255 673=2 672=0",
     "708=15 709=255 748=255 749=255 750=255 748=191 736=255 737=255 673=4 672=0",
     "710=15 711=255 748=255 749=255 750=255 748=127 736=255 737=255 673=8 672=0",
     "712=15 713=255 748=255 749=255 750=255 737=4 736=255 737=255 736=4 737=4 673=16 672=0",
     "714=15 715=255 748=255 749=255 750=255 737=8 736=255 737=255 736=8 737=8 673=32 672=0"},
}};

constexpr std::string_view step_writes_of(CalibrationState state, int channel) {
  return step_writes_table[static_cast<std::size_t>(state)][static_cast<std::size_t>(channel)];
}

using M517Run = testing::CalibrationRun<m517trim_identity, run_m517trim, layout>;

}  // namespace trimbench::m517
