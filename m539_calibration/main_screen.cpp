#include <array>
#include <cstddef>
#include <cstdint>

#include "calibration/calibration_program.h"
#include "console/placed_text.h"
#include "m539_calibration/jig_ports.h"
#include "m539_calibration/trim_program.h"
#include "ports/port_map.h"

namespace trimbench::m539 {

namespace {

constexpr std::array<PlacedText, 6> main_menu{{
    {2, 10, " -------------   M-539 CALABRATION PROGRAM -----------------"},
    {4, 10, " 1. PRESS <--  ,  --> Left , Right TO CHANGE CHANNEL."},
    {5, 10, " 2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR."},
    {6, 10, " 3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP."},
    {7, 10, " 4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.  "},
    {8, 10, " 5. PRESS <Q> to Quit."},
}};

// Every relay port of the jig, 672 to 675.
constexpr auto relay_ports = [] {
  std::array<std::uint16_t, m539_jig_relay_count> ports{};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    ports[i] = relay_port(static_cast<int>(i));
  }
  return ports;
}();

// Beside the keys of its step, the program has only the Q and L of every key loop.
constexpr CalibrationParts<TrimState> m539{
    monochrome_segment,
    relay_ports,
    main_menu,
    refresh_outputs,
    {calibration_step, m539_channel_count, m539_dio_ports, {}},
};

}  // namespace

void run_m539(Console& console, PortIo& io) {
  run_calibration_program(console, io, m539);
}

}  // namespace trimbench::m539
