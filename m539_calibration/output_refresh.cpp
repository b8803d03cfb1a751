#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "calibration/output_scale.h"
#include "calibration_points/calibration_points.h"
#include "m539_calibration/trim_program.h"
#include "ports/channel_output.h"
#include "text/conversions.h"

namespace trimbench::m539 {

namespace {

constexpr float highest_code = 4095;
constexpr float mid_scale_code = 2048;

constexpr int readout_row = 22;
constexpr int readout_column = 5;
constexpr std::string_view voltage_readout = "  Analog Output Voltaege :##.##### V";
constexpr std::string_view current_readout = "  Current Loop (4~20mA) :##.##### mA";
constexpr std::string_view high_part_readout = " HighByte: ## ";
constexpr std::string_view low_part_readout = "  LowByte: #### ";

// The current loop reads 4 mA at 0 V and 20 mA at 5 V, whatever the full scale.
float loop_current(float output_value) {
  return output_value * 16 / 5 + 4;
}

void show_readout(Console& console, const TrimState& state, const OutputCode& code) {
  console.move_cursor(readout_row, readout_column);
  if (state.output_kind == OutputKind::current_loop) {
    console.print_formatted(current_readout, loop_current(state.output_value), LineEnd::no);
  } else {
    console.print_formatted(voltage_readout, state.output_value, LineEnd::no);
  }
  console.print_formatted(high_part_readout, code.high_part, LineEnd::no);
  console.print_formatted(low_part_readout, code.low_part, LineEnd::yes);
}

// The output value whose code is each state's calibration code, on the 5 V full scale that the
// board is calibrated on: output_code taken back.
constexpr std::array<float, calibration_state_count> calibration_volts = [] {
  constexpr float full_scale = reference_low_volts;
  std::array<float, calibration_state_count> volts{};
  for (const CalibrationState state : calibration_states) {
    const float code = calibration_code(Board::m539, state);
    volts[static_cast<std::size_t>(state)] =
        state == CalibrationState::bipolar_voltage
            ? (code - mid_scale_code) * full_scale / mid_scale_code
            : code * full_scale / highest_code;
  }
  return volts;
}();

}  // namespace

float calibration_point_volts(CalibrationState state) {
  return calibration_volts[static_cast<std::size_t>(state)];
}

OutputCode output_code(const TrimState& state) {
  // Single-precision operations, each result rounded before the next, as the bench PC computed
  // the code; one rounding of the whole expression can land on the other side of a half.
  const float scaled =
      state.polarity == Polarity::unipolar
          ? state.output_value * highest_code / state.full_scale
          : state.output_value * mid_scale_code / state.full_scale + mid_scale_code;
  // The board takes whole codes: the nearest one, so that a low part never rounds up to 256
  // and loses its carry, and none beyond the ends of the range.
  const float da_code = std::clamp(std::nearbyint(scaled), 0.0F, highest_code);
  const CodeParts parts = split_code(da_code);
  return {da_code, parts.high_part, parts.low_part};
}

void draw_outputs(Console& console, const TrimState& state) {
  draw_scale(console, m539_channel_count, state.channel,
             calibration_state(state.output_kind, state.polarity));
  show_readout(console, state, output_code(state));
}

void write_outputs(const TrimState& state, PortIo& io) {
  const OutputCode code = output_code(state);
  write_channel(io, static_cast<float>(state.channel), code.high_part, code.low_part);
  route_meter(state, io);
}

}  // namespace trimbench::m539
