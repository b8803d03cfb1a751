#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/calibration_program.h"
#include "calibration/key_table.h"
#include "calibration/main_screen_loop.h"
#include "m517_calibration/jig_ports.h"
#include "m517_calibration/trim_program.h"
#include "ports/port_map.h"

namespace trimbench::m517 {

namespace {

// The title is wider than the rest of row 2, so it lands on row 3 from column 1.
constexpr auto menu =
    main_menu({2, 15, " --------------------   M-517 CALABRATION PROGRAM -------------------"},
              " 1. PRESS < + > , < - > TO CHANGE CHANNEL.", " 5. PRESS < F > TO TEST VOLATEGE .");

constexpr std::array<std::uint16_t, 4> relay_ports{
    relay_port(relay_first), relay_port(relay_second), relay_port(relay_low_first),
    relay_port(relay_low_second)};

// After the Q and L of every key loop, F runs the voltage sweep.
constexpr std::array<KeyBinding<TrimProgram>, 1> loop_keys{{{"F", voltage_sweep}}};

constexpr CalibrationParts<TrimState> m517trim{
    colour_segment,
    relay_ports,
    menu,
    draw_outputs,
    write_step_output,
    {calibration_step, m517_channel_count, m517_dio_ports, loop_keys},
};

}  // namespace

std::vector<std::string> main_screen_keys() {
  std::vector<std::string> keys(key_loop_keys.begin(), key_loop_keys.end());
  for (const auto& table : {mode_key_texts(), channel_key_texts()}) {
    keys.insert(keys.end(), table.begin(), table.end());
  }
  for (const KeyBinding<TrimProgram>& row : loop_keys) {
    keys.emplace_back(row.key);
  }
  return keys;
}

void run_m517trim(Console& console, PortIo& io) {
  run_calibration_program(console, io, m517trim);
}

}  // namespace trimbench::m517
