#pragma once

#include <array>
#include <string>
#include <vector>

#include "calibration/calibration_program.h"
#include "calibration/key_loop.h"
#include "calibration/mode_keys.h"
#include "calibration/shared_trim_state.h"
#include "ports/port_map.h"
#include "text/help_table.h"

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

  // Its values are never -0 or NaN, so that a value compared equal prints the same text.
  bool operator==(const TrimState&) const = default;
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
// Draws the scale, and shows the output value and its code on row 22.
void draw_outputs(Console& console, const TrimState& state);
// Writes the code to the channel and routes the meter to it.
void write_outputs(const TrimState& state, PortIo& io);
OutputCode output_code(const TrimState& state);
// The output value of the state's calibration point: the volts that give its calibration code
// on the 5 V full scale, whatever the full scale is later.
float calibration_point_volts(CalibrationState state);
void route_meter(const TrimState& state, PortIo& io);

// The keys of the main screen as --help lists them, in the order of its menu.
inline constexpr auto key_help = joined(
    std::array<HelpRow, 1>{{{"Right, Left", "the next or the previous channel, 0 to 7 round"}}},
    mode_key_help,
    std::array<HelpRow, 3>{{
        {"C", "from now on the board is given the set point instead of the calibration point"},
        {"+ or =, -", "the set point up or down by 0.1 V, within the range of the mode"},
        {"R", "full scale 10 V instead of 5 V, for the rest of the run"},
    }},
    key_loop_help);
// Every key that the main screen's tables hold, as the keyboard gives it.
std::vector<std::string> main_screen_keys();
// The keys of the calibration step's own tables, the arrows as extended keys.
std::vector<std::string> step_key_texts();

}  // namespace trimbench::m539
