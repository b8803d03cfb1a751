#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/calibration_program.h"
#include "calibration/key_loop.h"
#include "calibration/mode_keys.h"
#include "calibration/shared_trim_state.h"
#include "ports/port_map.h"
#include "text/help_table.h"

namespace trimbench::m517 {

inline constexpr ProgramIdentity m517trim_identity{"m517trim", DisplayAdapter::colour};
inline constexpr int last_channel = m517_channel_count - 1;

// What the program knows between passes. channel is 0 to 5 after every calibration step;
// the sweep and a completed test-all sequence leave it at 6 for the next step to wrap.
struct TrimState : SharedTrimState {
  bool operator==(const TrimState&) const = default;
};

using TrimProgram = CalibrationProgram<TrimState>;

// The program's body: start-up, then the main screen until Q.
[[noreturn]] void run_m517trim(Console& console, PortIo& io);

void calibration_step(TrimProgram& program);
// Draws the scale.
void draw_outputs(Console& console, const TrimState& state);
// Writes the code of the step to the channel and routes the meter to it.
void write_step_output(const TrimState& state, PortIo& io);
void route_meter(const TrimState& state, PortIo& io);
void voltage_sweep(TrimProgram& program);

// The keys of the main screen as --help lists them, in the order of its menu.
inline constexpr auto key_help = joined(
    std::array<HelpRow, 1>{{{"+ or =, -", "the next or the previous channel, 0 to 5 round"}}},
    mode_key_help,
    std::array<HelpRow, 1>{{{"F",
                             "the voltage sweep: every channel through its range in "
                             "0.5 V steps, with a beep a step"}}},
    key_loop_help);
// Every key that the main screen's tables hold, as the keyboard gives it.
std::vector<std::string> main_screen_keys();
// The keys of the calibration step's own table.
std::span<const std::string_view> channel_key_texts();

}  // namespace trimbench::m517
