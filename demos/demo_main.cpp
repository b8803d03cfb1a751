#include <string_view>

#include "demos/m517_demo.h"
#include "demos/m539_demo.h"
#include "launch/exit_status.h"
#include "launch/launch.h"

// Each demonstration executable is this file built with its own DEMO_PROGRAM name.
int main(int argc, char** argv) {
  using namespace trimbench;
  constexpr std::string_view name = DEMO_PROGRAM;
  const auto arguments = arguments_after_name(argc, argv);
  for (const M517Range& range : m517_ranges) {
    if (range.program == name) {
      return run_program(
          {{name, DisplayAdapter::colour}, range.summary, Board::m517, m517_demo_ports}, arguments,
          [&range](Console& console, PortIo& ports) { run_m517_demo(console, ports, range); });
    }
  }
  for (const M539Output& output : m539_outputs) {
    if (output.program == name) {
      return run_program(
          {{name, DisplayAdapter::colour}, output.summary, Board::m539, m539_demo_ports}, arguments,
          [&output](Console& console, PortIo& ports) { run_m539_demo(console, ports, output); });
    }
  }
  // Built under a name that is none of the seven.
  return exit_status::cannot_start;
}
