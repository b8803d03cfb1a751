#pragma once

#include <functional>
#include <span>

#include "console/console.h"
#include "ports/port_io.h"
#include "ports/port_map.h"

namespace trimbench {

struct ProgramInfo {
  ProgramIdentity identity;
  Board board;                       // whose bench it uses when simulated
  std::span<const PortRange> ports;  // every port the program may touch
};

using ProgramBody = std::function<void(Console&, PortIo&)>;

// A program's entry: reads the settings, opens the bus and the terminal, runs the body and
// reports how it ended. Returns the exit status: 0 after a normal end, 1 after a fatal error,
// 130 after a break, 2 when the program cannot start.
int run_program(const ProgramInfo& info, const ProgramBody& body);

}  // namespace trimbench
