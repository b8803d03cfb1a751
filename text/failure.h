#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace trimbench {

// Every failure of the programs and their libraries: one line that names what failed and says
// why, ready to be shown as it stands (a connection's password never in it).
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& line) : std::runtime_error(line) {}
};

// What keeps a program from starting: an argument, a setting, the bus, the trace, the terminal
// or a bench another program has. The entry tells its line and ends with exit status 2.
class StartRefusal : public Failure {
 public:
  using Failure::Failure;
};

// What stops a running program short of its own end: a trace or a terminal that can no longer
// be written. The entry restores the terminal, tells the line and ends with exit status 1.
class RunFailure : public Failure {
 public:
  using Failure::Failure;
};

// The line for a failed call: what was being done, then the system's reason.
std::string failed_call(std::string_view doing, int error);

}  // namespace trimbench
