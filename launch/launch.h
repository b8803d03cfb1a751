#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "console/console.h"
#include "ports/port_io.h"
#include "ports/port_map.h"
#include "text/help_table.h"

namespace trimbench {

struct ProgramInfo {
  ProgramIdentity identity;
  std::string_view summary;          // what it is, as --help tells: "calibrates an M-517 ..."
  Board board;                       // whose bench it uses when simulated
  std::span<const PortRange> ports;  // every port the program may touch
  std::span<const HelpRow> keys{};   // as --help lists them, for a program with a main screen
};

using ProgramBody = std::function<void(Console&, PortIo&)>;

// A program's entry, given the arguments after its name: answers --help and --version and
// refuses any other argument, or reads the settings, opens the bus and the terminal, runs the
// body and reports how it ended. Returns the exit status: 0 after a normal end, 1 after a fatal
// error, 130 after a break, 2 when the program cannot start.
int run_program(const ProgramInfo& info, std::span<const char* const> arguments,
                const ProgramBody& body);

// The arguments of main after the program's name.
std::span<const char* const> arguments_after_name(int argc, const char* const* argv);

}  // namespace trimbench
