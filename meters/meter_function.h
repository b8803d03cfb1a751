#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "bench/board_model.h"

namespace trimbench {

// What a bench meter is set to measure: the DVM's DC voltage or the DAM's DC current.
enum class Quantity : std::uint8_t { dc_voltage, dc_current };

// How a SCPI meter is set up for each: a range that holds every output of the boards (±10 V,
// 4 to 20 mA) and a resolution of the last digit that the calibration targets give (4.9988 V,
// 4.0000 mA). A SCPI meter reads in volts and amperes; the bench shows volts and milliamperes.
struct MeterFunction {
  Quantity quantity;
  std::string_view configure;  // the command that sets it up
  std::string_view name;       // as CONF? begins its answer
  Unit unit;                   // of the bench
  double bench_units_per_reading;
  double range;       // in the meter's unit
  double resolution;  // in the meter's unit
};

inline constexpr std::array<MeterFunction, 2> meter_functions{{
    {Quantity::dc_voltage, "CONF:VOLT:DC 10,0.0001", "VOLT", Unit::volts, 1, 10, 1e-4},
    {Quantity::dc_current, "CONF:CURR:DC 0.1,0.0000001", "CURR", Unit::milliamperes, 1000, 0.1,
     1e-7},
}};

constexpr const MeterFunction& function_of(Quantity quantity) {
  return meter_functions[static_cast<std::size_t>(quantity)];
}

}  // namespace trimbench
