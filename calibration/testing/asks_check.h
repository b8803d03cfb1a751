#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "bench/program_asks.h"
#include "bench/simulated_bench.h"
#include "calibration/calibration_program.h"
#include "console/console.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"
#include "ports/port_io.h"

namespace trimbench::testing {

// A calibration program's steps on a simulated bench, one key at a time, without a terminal.
template <typename State>
struct StepsOnBench {
  StepsOnBench(Board board, ProgramIdentity identity) : bench(board), console(terminal, identity) {}

  SimulatedBench bench;
  ScriptedTerminal terminal;
  Console console;
  PortIo io{bench};
  CalibrationProgram<State> program{console, io};
};

// What the bench reads from the port writes alone that the program asks for is what its step
// screen shows: row 9's channel and the state of rows 17 and 18, with the calibration code, so
// that the bench knows the target. The trimmer, meter and target that row 9 names for the state
// are the step screen's, which its own test holds to the calibration points.
inline void expect_bench_reads_what_the_screen_asks(const SharedBench& state,
                                                    const Screen& screen) {
  static const std::regex row_9(R"(D/A CH = +(\d+) +Trim +VR +(\d+) +- +\d +UNTILL)");
  const std::string row = row_text(screen, 9);
  SCOPED_TRACE(row);
  std::smatch shown;
  ASSERT_TRUE(std::regex_search(row, shown, row_9));
  const bool loop = row_text(screen, 17).find("CURRENT LOOP") != std::string::npos;
  const bool bipolar = row_text(screen, 18).find("BIPOLAR") != std::string::npos;
  const std::optional<ProgramAsks> asks = program_asks(state);
  ASSERT_TRUE(asks);
  EXPECT_EQ(asks->channel, std::stoi(shown[1]));
  EXPECT_EQ(asks->channel + 1, std::stoi(shown[2]));
  EXPECT_EQ(asks->state, loop      ? CalibrationState::current_loop
                         : bipolar ? CalibrationState::bipolar_voltage
                                   : CalibrationState::unipolar_voltage);
  EXPECT_TRUE(asks->target);
}

// Every state of every channel, reached by the program's own keys, forwards and back.
template <typename Steps, typename Press>
void expect_every_state_read_as_the_screen_asks(Steps& steps, int channel_count, Press press,
                                                const std::string& next,
                                                const std::string& previous) {
  press("");
  for (const char* mode : {"u", "b", "a"}) {
    press(mode == std::string("a") ? "a" : "v");
    press(mode);
    for (int channel = 0; channel < channel_count; ++channel) {
      expect_bench_reads_what_the_screen_asks(steps.bench.state(), steps.console.screen());
      press(next);
    }
    for (int channel = 0; channel < channel_count; ++channel) {
      press(previous);
      expect_bench_reads_what_the_screen_asks(steps.bench.state(), steps.console.screen());
    }
  }
}

}  // namespace trimbench::testing
