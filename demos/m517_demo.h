#pragma once

#include <string_view>

#include "console/console.h"
#include "ports/port_io.h"

namespace trimbench {

// One output range of the M-517: the voltage prompt and code = voltage x scale / full_scale
// + offset.
struct M517Range {
  std::string_view program;
  std::string_view summary;  // what it is, as --help tells
  std::string_view voltage_prompt;
  double scale;
  double full_scale;
  double offset;
};

inline constexpr M517Range m517_ranges[] = {
    {"m517ex1", "sets a channel of an M-517 board to a typed voltage from 0 to 5 V",
     " Output Voltage (0-5V):", 4095, 5, 0},
    {"m517ex2", "sets a channel of an M-517 board to a typed voltage from -5 to +5 V",
     " Output Voltage (+/-5V):", 2048, 5, 2048},
    {"m517ex3", "sets a channel of an M-517 board to a typed voltage from 0 to 10 V",
     " Output Voltage (0-10V):", 4095, 10, 0},
    {"m517ex4", "sets a channel of an M-517 board to a typed voltage from -10 to +10 V",
     " Output Voltage (+/-10V):", 2048, 10, 2048},
};

// Asks for a channel and a voltage and sets that channel of the M-517.
void run_m517_demo(Console& console, PortIo& ports, const M517Range& range);

}  // namespace trimbench
