#pragma once

#include <string_view>

#include "console/console.h"
#include "ports/port_io.h"

namespace trimbench {

// One output range of the M-517: the voltage prompt and code = voltage x scale / full_scale
// + offset.
struct M517Range {
  std::string_view program;
  std::string_view voltage_prompt;
  double scale;
  double full_scale;
  double offset;
};

inline constexpr M517Range m517_ranges[] = {
    {"m517ex1", " Output Voltage (0-5V):", 4095, 5, 0},
    {"m517ex2", " Output Voltage (+/-5V):", 2048, 5, 2048},
    {"m517ex3", " Output Voltage (0-10V):", 4095, 10, 0},
    {"m517ex4", " Output Voltage (+/-10V):", 2048, 10, 2048},
};

// Asks for a channel and a voltage and sets that channel of the M-517.
void run_m517_demo(Console& console, PortIo& ports, const M517Range& range);

}  // namespace trimbench
