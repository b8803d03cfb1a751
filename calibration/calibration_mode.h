#pragma once

#include <cstdint>

#include "calibration_points/calibration_state.h"

namespace trimbench {

enum class OutputKind : std::uint8_t { voltage = 0, current_loop = 1 };
enum class Polarity : std::uint8_t { unipolar = 0, bipolar = 1 };

constexpr CalibrationState calibration_state(OutputKind output_kind, Polarity polarity) {
  if (output_kind == OutputKind::current_loop) {
    return CalibrationState::current_loop;
  }
  return polarity == Polarity::unipolar ? CalibrationState::unipolar_voltage
                                        : CalibrationState::bipolar_voltage;
}

// A channel key may step the channel one past either end; the step wraps it round. So does a
// completed test-all sequence, which leaves it one past the last.
constexpr int wrapped_channel(int channel, int last_channel) {
  if (channel > last_channel) {
    return 0;
  }
  return channel < 0 ? last_channel : channel;
}

}  // namespace trimbench
