#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/calibration_program.h"
#include "calibration/main_screen_loop.h"
#include "m539_calibration/jig_ports.h"
#include "m539_calibration/trim_program.h"
#include "ports/port_map.h"
#include "text/conversions.h"

namespace trimbench::m539 {

namespace {

constexpr auto menu =
    main_menu({2, 10, " -------------   M-539 CALABRATION PROGRAM -----------------"},
              " 1. PRESS <--  ,  --> Left , Right TO CHANGE CHANNEL.", " 5. PRESS <Q> to Quit.");

// Every relay port of the jig, 672 to 675.
constexpr auto relay_ports = [] {
  std::array<std::uint16_t, m539_jig_relay_count> ports{};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    ports[i] = relay_port(static_cast<int>(i));
  }
  return ports;
}();

// The program knows its channel keys by their scan code, which only its key loop reads.
void read_scan_code(CalibrationProgram<TrimState>& program) {
  program.state.scan_text = substring(program.state.key_text, 2, 1);
}

// Beside the keys of its step, the program has only the Q and L of every key loop.
constexpr CalibrationParts<TrimState> m539{
    monochrome_segment,
    relay_ports,
    menu,
    draw_outputs,
    write_outputs,
    {calibration_step, m539_channel_count, m539_dio_ports, {}, read_scan_code},
};

}  // namespace

std::vector<std::string> main_screen_keys() {
  std::vector<std::string> keys(key_loop_keys.begin(), key_loop_keys.end());
  const std::span<const std::string_view> mode_keys = mode_key_texts();
  keys.insert(keys.end(), mode_keys.begin(), mode_keys.end());
  const std::vector<std::string> step_keys = step_key_texts();
  keys.insert(keys.end(), step_keys.begin(), step_keys.end());
  return keys;
}

void run_m539(Console& console, PortIo& io) {
  run_calibration_program(console, io, m539);
}

}  // namespace trimbench::m539
