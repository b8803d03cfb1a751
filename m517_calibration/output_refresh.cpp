/*
 * Derives both the drawn scale and the port writes from the same calibration state, so the marker
 * and the output agree. The channel must already lie in 0 to 5, since route_meter indexes its
 * tables with it.
 */
#include <array>
#include <cstddef>

#include "calibration/output_scale.h"
#include "calibration_points/calibration_points.h"
#include "m517_calibration/trim_program.h"
#include "ports/channel_output.h"

namespace trimbench::m517 {

namespace {

// The calibration code of each state, in the parts the register pair takes.
const std::array<CodeParts, calibration_state_count> step_codes{
    split_code(calibration_code(Board::m517, CalibrationState::unipolar_voltage)),
    split_code(calibration_code(Board::m517, CalibrationState::bipolar_voltage)),
    split_code(calibration_code(Board::m517, CalibrationState::current_loop)),
};

}  // namespace

void draw_outputs(Console& console, const TrimState& state) {
  draw_scale(console, m517_channel_count, state.channel,
             calibration_state(state.output_kind, state.polarity));
}

void write_step_output(const TrimState& state, PortIo& io) {
  // The index is the state's value, so step_codes must keep the order of CalibrationState.
  const CodeParts& code =
      step_codes[static_cast<std::size_t>(calibration_state(state.output_kind, state.polarity))];
  // The code goes out before the relays move, an order the tests compare write by write.
  write_channel(io, static_cast<float>(state.channel), code.high_part, code.low_part);
  route_meter(state, io);
}

}  // namespace trimbench::m517
