#include <algorithm>
#include <array>
#include <string_view>

#include "demos/m517_demo.h"
#include "demos/m539_demo.h"
#include "launch/launch.h"

namespace {

struct DemoSummary {
  std::string_view program;
  std::string_view summary;
};

constexpr std::array<DemoSummary, 7> demo_summaries{{
    {"m517ex1", "sets a channel of an M-517 board to a typed voltage from 0 to 5 V"},
    {"m517ex2", "sets a channel of an M-517 board to a typed voltage from -5 to +5 V"},
    {"m517ex3", "sets a channel of an M-517 board to a typed voltage from 0 to 10 V"},
    {"m517ex4", "sets a channel of an M-517 board to a typed voltage from -10 to +10 V"},
    {"m539ex1", "sets channel 0 of an M-539 board to 3.5 V, unipolar"},
    {"m539ex2", "sets channel 0 of an M-539 board to 3.5 V, bipolar"},
    {"m539ex3", "sets channel 0 of an M-539 board to 10 mA on the current loop"},
}};

constexpr std::string_view summary_of(std::string_view program) {
  const auto* found =
      std::find_if(demo_summaries.begin(), demo_summaries.end(),
                   [program](const DemoSummary& demo) { return demo.program == program; });
  return found != demo_summaries.end() ? found->summary : std::string_view();
}

}  // namespace

// Each demonstration executable is this file built with its own DEMO_PROGRAM name.
int main(int argc, char** argv) {
  using namespace trimbench;
  constexpr std::string_view name = DEMO_PROGRAM;
  static_assert(!summary_of(name).empty(), "every demonstration program says what it does");
  const auto arguments = arguments_after_name(argc, argv);
  for (const M517Range& range : m517_ranges) {
    if (range.program == name) {
      return run_program(
          {{name, DisplayAdapter::colour}, summary_of(name), Board::m517, m517_demo_ports},
          arguments,
          [&range](Console& console, PortIo& ports) { run_m517_demo(console, ports, range); });
    }
  }
  for (const M539Output& output : m539_outputs) {
    if (output.program == name) {
      return run_program(
          {{name, DisplayAdapter::colour}, summary_of(name), Board::m539, m539_demo_ports},
          arguments,
          [&output](Console& console, PortIo& ports) { run_m539_demo(console, ports, output); });
    }
  }
  return 2;
}
