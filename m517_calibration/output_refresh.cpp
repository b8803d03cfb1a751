#include "calibration/output_scale.h"
#include "m517_calibration/trim_program.h"
#include "ports/channel_output.h"

namespace trimbench::m517 {

namespace {

constexpr float unipolar_high = 15;  // code 4095, full scale
constexpr float unipolar_low = 255;
constexpr float bipolar_high = 8;  // code 2048, mid-scale
constexpr float bipolar_low = 0;

}  // namespace

void refresh_outputs(TrimProgram& program) {
  draw_outputs(program.console, program.state);
  write_step_output(program.state, program.io);
}

void draw_outputs(Console& console, const TrimState& state) {
  draw_scale(console, m517_channel_count, state.channel,
             calibration_state(state.output_kind, state.polarity));
}

void write_step_output(const TrimState& state, PortIo& io) {
  const bool unipolar = state.polarity == Polarity::unipolar;
  write_channel(io, static_cast<float>(state.channel), unipolar ? unipolar_high : bipolar_high,
                unipolar ? unipolar_low : bipolar_low);
  route_meter(state, io);
}

}  // namespace trimbench::m517
