#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/testing/screen_text.h"
#include "demos/m517_demo.h"
#include "demos/m539_demo.h"
#include "launch/testing/headless_run.h"

namespace trimbench {
namespace {

using testing::PortAccess;

struct DemoRun : testing::HeadlessRun {
  DemoRun() : HeadlessRun({"demo", DisplayAdapter::colour}) {}

  void go(std::string_view typed, const ProgramBody& body) {
    terminal.type(typed);
    run(body);
    ended = terminal.input_ended();
  }

  std::string row(int number) const { return testing::row_text(console.screen(), number); }

  bool ended = false;
};

std::vector<PortAccess> writes(std::uint16_t even_port, std::uint8_t high, std::uint8_t low) {
  return {{'w', even_port, high}, {'w', static_cast<std::uint16_t>(even_port + 1), low}};
}

struct M517Case {
  int range;  // m517ex1 is 0
  const char* typed;
  std::vector<PortAccess> expected;
};

class M517Demo : public ::testing::TestWithParam<M517Case> {};

TEST_P(M517Demo, WritesTheCodeOfTheTypedVoltage) {
  const M517Case& c = GetParam();
  DemoRun run;
  run.go(c.typed, [&](Console& console, PortIo& ports) {
    run_m517_demo(console, ports, m517_ranges[c.range]);
  });
  EXPECT_TRUE(run.ended) << "the program ended with every key read";
  EXPECT_EQ(run.bus.accesses(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Voltages, M517Demo,
    ::testing::Values(
        M517Case{0, "0\n5\n", writes(704, 15, 255)}, M517Case{0, "0\n2.5\n", writes(704, 7, 255)},
        M517Case{0, "\n\n", writes(704, 0, 0)}, M517Case{1, "\n\n", writes(704, 8, 0)},
        M517Case{2, "\n\n", writes(704, 0, 0)}, M517Case{3, "\n\n", writes(704, 8, 0)},
        M517Case{1, "3\n0\n", writes(710, 8, 0)}, M517Case{1, "3\n-5\n", writes(710, 0, 0)},
        M517Case{1, "3\n3.5\n", writes(710, 13, 153)}, M517Case{2, "1\n10\n", writes(706, 15, 255)},
        M517Case{2, "1\n5\n", writes(706, 7, 255)}, M517Case{3, "5\n-10\n", writes(714, 0, 0)},
        M517Case{3, "5\n-0.01\n", writes(714, 7, 253)},
        // Beyond the range the code stops at the nearer end instead of wrapping around.
        M517Case{1, "3\n5\n", writes(710, 15, 255)}, M517Case{3, "0\n10\n", writes(704, 15, 255)},
        M517Case{0, "0\n-1\n", writes(704, 0, 0)}, M517Case{0, "0\n6\n", writes(704, 15, 255)},
        M517Case{0, "0\n1e30\n", writes(704, 15, 255)},
        M517Case{0, "0\n-3e38\n", writes(704, 0, 0)},
        // A channel that is not one of the board's is asked again; nothing is written.
        M517Case{0, "6\n0.5\n-1\n1000000\nx\n2\n5\n", writes(708, 15, 255)},
        M517Case{0, "7\n", {}}));

TEST(M517Demo, PromptsStandOnRowsOneAndTwo) {
  DemoRun run;
  run.go("0\n5\n",
         [](Console& console, PortIo& ports) { run_m517_demo(console, ports, m517_ranges[0]); });
  EXPECT_EQ(run.row(1), " Select D/A Channel (0-5):? 0");
  EXPECT_EQ(run.row(2), " Output Voltage (0-5V):? 5");
  EXPECT_EQ(run.console.screen().row(), 3);
  EXPECT_EQ(run.row(3), "");
}

TEST(M517Demo, ABadChannelIsExplainedAndAskedAgain) {
  DemoRun run;
  run.go("9\nabc\n1\n1\n",
         [](Console& console, PortIo& ports) { run_m517_demo(console, ports, m517_ranges[3]); });
  const char* const expected[] = {
      " Select D/A Channel (0-5):? 9",
      "",
      " Channel must be 0 to 5",
      " Select D/A Channel (0-5):? abc",
      "",
      "Redo from start",
      " Select D/A Channel (0-5):? 1",
      " Output Voltage (+/-10V):? 1",
  };
  for (int row = 1; row <= 8; ++row) {
    EXPECT_EQ(run.row(row), expected[row - 1]) << "row " << row;
  }
  EXPECT_EQ(run.bus.accesses(), writes(706, 8, 204));
}

struct M539Case {
  int output;  // m539ex1 is 0
  const char* typed;
  std::vector<PortAccess> expected;
  int question_row;
};

class M539Demo : public ::testing::TestWithParam<M539Case> {};

TEST_P(M539Demo, WritesItsFixedOutputAfterEnter) {
  const M539Case& c = GetParam();
  DemoRun run;
  run.go(c.typed, [&](Console& console, PortIo& ports) {
    run_m539_demo(console, ports, m539_outputs[c.output]);
  });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.bus.accesses(), c.expected);
  EXPECT_TRUE(run.row(c.question_row).starts_with("?")) << run.row(c.question_row);
}

INSTANTIATE_TEST_SUITE_P(Outputs, M539Demo,
                         ::testing::Values(M539Case{0, "\n", writes(704, 11, 50), 5},
                                           M539Case{0, "7\n", writes(704, 11, 50), 5},
                                           M539Case{1, "\n", writes(704, 13, 154), 5},
                                           M539Case{2, "\n", writes(704, 6, 4), 8},
                                           M539Case{2, "oops\n\n", writes(704, 6, 4), 11}));

TEST(M539Demo, TheLongNoteWrapsOntoTheNextRow) {
  DemoRun run;
  run.go("\n",
         [](Console& console, PortIo& ports) { run_m539_demo(console, ports, m539_outputs[2]); });
  EXPECT_EQ(run.row(4),
            "            4. you should input a external power (Over 9V) in current loop circu");
  EXPECT_EQ(run.row(5), "rt");
  EXPECT_EQ(run.row(6), " Analog output Range = 0 - 5V");
}

}  // namespace
}  // namespace trimbench
