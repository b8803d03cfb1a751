#pragma once

#include "calibration/calibration_program.h"
#include "calibration/shared_trim_state.h"
#include "ports/port_map.h"

namespace trimbench::m517 {

inline constexpr ProgramIdentity m517trim_identity{"m517trim", DisplayAdapter::colour};
inline constexpr int last_channel = m517_channel_count - 1;

// What the program knows between passes. channel is 0 to 5 after every calibration step;
// the sweep and a completed test-all sequence leave it at 6 for the next step to wrap.
struct TrimState : SharedTrimState {};

using TrimProgram = CalibrationProgram<TrimState>;

// The program's body: start-up, then the main screen until Q.
[[noreturn]] void run_m517trim(Console& console, PortIo& io);

void calibration_step(TrimProgram& program);
// Draws the scale, writes the code of the step to the channel and routes the meter to it.
void refresh_outputs(TrimProgram& program);
void write_step_output(const TrimState& state, PortIo& io);
void route_meter(const TrimState& state, PortIo& io);
void voltage_sweep(TrimProgram& program);

}  // namespace trimbench::m517
