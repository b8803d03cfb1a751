#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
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

// How the run of a program that has started ended: its exit status, and the line of a failure
// of the run or of its end, to be told once the terminal is itself again.
struct RunEnding {
  int status;
  std::optional<std::string> failure;
};

// The run of a program that has started, the same from its entry and from a headless test: the
// body until it ends, by itself, with a fatal error's report or with a break's, then the trace
// made current and the last screen shown. A failure of any of them ends it as a fatal error,
// told by its first line.
RunEnding run_to_end(Console& console, PortIo& ports, const ProgramBody& body,
                     const std::function<void()>& flush_trace = {});

// The arguments of main after the program's name.
std::span<const char* const> arguments_after_name(int argc, const char* const* argv);

}  // namespace trimbench
