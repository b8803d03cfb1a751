#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trimbench {

// The three things a channel is calibrated for. The current loop is always unipolar, so
// there are no others.
enum class CalibrationState : std::uint8_t { unipolar_voltage, bipolar_voltage, current_loop };

inline constexpr int calibration_state_count = 3;
inline constexpr std::array<CalibrationState, calibration_state_count> calibration_states{
    CalibrationState::unipolar_voltage, CalibrationState::bipolar_voltage,
    CalibrationState::current_loop};

// As the bench's reports name them: "unipolar", "bipolar", "current_loop".
constexpr std::string_view calibration_state_name(CalibrationState state) {
  constexpr std::array<std::string_view, calibration_state_count> names{"unipolar", "bipolar",
                                                                        "current_loop"};
  return names[static_cast<std::size_t>(state)];
}

}  // namespace trimbench
