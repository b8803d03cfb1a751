#pragma once

#include <cstdint>

namespace trimbench {

// The three things a channel is calibrated for. The current loop is always unipolar, so
// there are no others.
enum class CalibrationState : std::uint8_t { unipolar_voltage, bipolar_voltage, current_loop };

}  // namespace trimbench
