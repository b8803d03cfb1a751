#pragma once

#include <string>

#include "calibration/calibration_program.h"
#include "calibration/shared_trim_state.h"
#include "ports/port_map.h"

namespace trimbench::m539 {

// The bench PC of the M-539 has a monochrome adapter.
inline constexpr ProgramIdentity m539_identity{"M-539", DisplayAdapter::monochrome};
inline constexpr int last_channel = m539_channel_count - 1;

// What the program knows between passes. channel is 0 to 7 after every calibration step; a
// completed test-all sequence leaves it at 8 for the next step to wrap.
struct TrimState : SharedTrimState {
  float full_scale = 5;        // volts; R makes it 10 for good
  float set_point = 0;         // volts, stepped by + and -
  bool use_set_point = false;  // C makes the set point the output for good
  float output_value = 0;      // volts, what the board is given
  std::string scan_text;       // the scan code of an extended key, else empty; set by the key loop
};

using TrimProgram = CalibrationProgram<TrimState>;

// The D/A code of the output value, as the board receives it and row 22 shows it.
struct OutputCode {
  float da_code;  // whole, 0 to 4095
  float high_part;
  float low_part;
};

// The program's body: start-up, then the main screen until Q.
[[noreturn]] void run_m539(Console& console, PortIo& io);

void calibration_step(TrimProgram& program);
// Draws the scale, shows the output value and its code on row 22, writes the code to the
// channel and routes the meter to it.
void refresh_outputs(TrimProgram& program);
OutputCode output_code(const TrimState& state);
void route_meter(const TrimState& state, PortIo& io);

}  // namespace trimbench::m539
