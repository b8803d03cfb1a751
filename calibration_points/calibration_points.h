#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calibration_points/calibration_state.h"
#include "ports/port_map.h"

namespace trimbench {

// What each board's calibration asks for in each state: the trimmer to turn, the meter that
// reads it, the reading to reach, the jumper and reference it holds on, and the code that the
// board's calibration program writes. The calibration programs, the bench that reads their port
// writes and the records all take it from here; the programs' screens spell it out in texts of
// their own.

// The jumper of a channel's voltage output: unipolar (2-3) or bipolar (1-2). The current loop
// is an output of its own and needs none.
enum class Jumper : std::uint8_t { unipolar, bipolar };
inline constexpr int jumper_count = 2;

// Channel n's trimmers VR n-1, VR n-2 and VR n-3, in that order.
enum class Trimmer : std::uint8_t { bipolar_zero, unipolar_full_scale, current_loop_zero };

// The trimmer's group: 2 for VR n-2.
constexpr int trimmer_group(Trimmer trimmer) {
  return static_cast<int>(trimmer) + 1;
}

// The voltmeter (DVM), for the voltage outputs, and the current meter (DAM), for the loops.
enum class Meter : std::uint8_t { dvm, dam };
enum class Unit : std::uint8_t { volts, milliamperes };

// The reference of a whole board.
inline constexpr int reference_low_volts = 5;
inline constexpr int reference_high_volts = 10;

// Readings and targets are counted in the meters' last digit, a ten-thousandth of the unit, so
// that a reading is on target exactly when the meter's text is the target's.
using Digits = std::int32_t;  // 49988 for 4.9988 V
inline constexpr int digits_decimals = 4;

// A calibration state as the calibration programs trim it: its trimmer, its meter, the reading
// to reach, the voltage jumper it needs (the loop needs none) and the reference that the target
// holds on (the unipolar full scale is 4.9988 V on the 5 V reference only).
struct CalibrationPoint {
  CalibrationState state;
  Trimmer trimmer;
  Meter meter;
  Digits target;
  std::optional<Jumper> jumper;
  std::optional<int> reference;
  // The code that each board's calibration program writes, by Board: full scale, mid-scale,
  // and for the loop its 4 mA zero, which is full scale on the M-517, whose loop falls.
  std::array<std::uint16_t, 2> codes;
};

// By calibration state.
inline constexpr std::array<CalibrationPoint, calibration_state_count> calibration_points{{
    {.state = CalibrationState::unipolar_voltage,
     .trimmer = Trimmer::unipolar_full_scale,
     .meter = Meter::dvm,
     .target = 49988,
     .jumper = Jumper::unipolar,
     .reference = reference_low_volts,
     .codes = {4095, 4095}},
    {.state = CalibrationState::bipolar_voltage,
     .trimmer = Trimmer::bipolar_zero,
     .meter = Meter::dvm,
     .target = 0,
     .jumper = Jumper::bipolar,
     .reference = std::nullopt,
     .codes = {2048, 2048}},
    {.state = CalibrationState::current_loop,
     .trimmer = Trimmer::current_loop_zero,
     .meter = Meter::dam,
     .target = 40000,
     .jumper = std::nullopt,
     .reference = std::nullopt,
     .codes = {4095, 0}},
}};

constexpr const CalibrationPoint& calibration_point(CalibrationState state) {
  return calibration_points[static_cast<std::size_t>(state) % calibration_points.size()];
}

// Any byte but the M-539's is taken for the M-517, as the bench takes a record's board.
constexpr std::uint16_t calibration_code(Board board, CalibrationState state) {
  return calibration_point(state).codes[board == Board::m539 ? 1 : 0];
}

// Whether it is the calibration code of any state: a code that is not leaves no target known.
constexpr bool is_calibration_code(Board board, std::uint16_t code) {
  for (const CalibrationState state : calibration_states) {
    if (code == calibration_code(board, state)) {
      return true;
    }
  }
  return false;
}

constexpr Unit unit_of(Meter meter) {
  return meter == Meter::dam ? Unit::milliamperes : Unit::volts;
}

// The trimmer's name as the board and the calibration screens give it: "VR1-2" for channel
// 0's VR 1-2.
std::string trimmer_name(int channel, Trimmer trimmer);
std::string_view unit_name(Unit unit);     // "V", "mA"
std::string_view meter_name(Meter meter);  // "DVM", "DAM"

}  // namespace trimbench
