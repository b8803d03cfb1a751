/*
 * Runs the M-517 and M-539 demonstrations on typed scripts and compares the port writes and screen
 * rows they leave. The tables pair typed text with the bytes expected on a register pair, which
 * pins down scaling, clamping and rounding; the single tests cover prompts, asking again, a break
 * and a wrapped note. DemoRun carries each run, and its results are read after go returns.
 */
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

  // The keys are queued first, because an empty script counts as ended input and would stop the
  // program at its first prompt. ended is true once no key is left over, even if the program was
  // still asking.
  void go(std::string_view typed, const ProgramBody& body) {
    terminal.type(typed);
    run(body);
    ended = terminal.input_ended();
  }

  std::string row(int number) const { return testing::row_text(console.screen(), number); }

  bool ended = false;
};

// Accesses are compared in order, so the high byte must reach the even port first. Channel n
// starts at 704 + 2n: channel 3 is 710 and 711.
std::vector<PortAccess> writes(std::uint16_t even_port, std::uint8_t high, std::uint8_t low) {
  return {{'w', even_port, high}, {'w', static_cast<std::uint16_t>(even_port + 1), low}};
}

struct M517Case {
  const char* name;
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

// 2.5 V of 0 to 5 V is 2.5 x 4095 / 5 = 2047.5, or 7 x 256 + 255.5, and goes out as 7 and 255. In
// -5 to +5 V, 3.5 V is 3481.6, so 13 and 153, while 5 V is 4096 and is held at 4095. Enter alone
// counts as 0 V.
INSTANTIATE_TEST_SUITE_P(
    Voltages, M517Demo,
    ::testing::Values(
        M517Case{"m517ex1_full_scale", 0, "0\n5\n", writes(704, 15, 255)},
        M517Case{"m517ex1_half_scale_is_truncated", 0, "0\n2.5\n", writes(704, 7, 255)},
        M517Case{"m517ex1_enter_alone", 0, "\n\n", writes(704, 0, 0)},
        M517Case{"m517ex2_enter_alone", 1, "\n\n", writes(704, 8, 0)},
        M517Case{"m517ex3_enter_alone", 2, "\n\n", writes(704, 0, 0)},
        M517Case{"m517ex4_enter_alone", 3, "\n\n", writes(704, 8, 0)},
        M517Case{"m517ex2_zero_is_mid_scale", 1, "3\n0\n", writes(710, 8, 0)},
        M517Case{"m517ex2_bottom_of_range", 1, "3\n-5\n", writes(710, 0, 0)},
        M517Case{"m517ex2_three_and_a_half_volts", 1, "3\n3.5\n", writes(710, 13, 153)},
        M517Case{"m517ex3_full_scale", 2, "1\n10\n", writes(706, 15, 255)},
        M517Case{"m517ex3_half_scale", 2, "1\n5\n", writes(706, 7, 255)},
        M517Case{"m517ex4_bottom_of_range", 3, "5\n-10\n", writes(714, 0, 0)},
        M517Case{"m517ex4_just_below_zero", 3, "5\n-0.01\n", writes(714, 7, 253)},
        // Beyond the range the code stops at the nearer end instead of wrapping around.
        M517Case{"m517ex2_top_stops_at_full_scale", 1, "3\n5\n", writes(710, 15, 255)},
        M517Case{"m517ex4_top_stops_at_full_scale", 3, "0\n10\n", writes(704, 15, 255)},
        M517Case{"m517ex1_below_range_stops_at_zero", 0, "0\n-1\n", writes(704, 0, 0)},
        M517Case{"m517ex1_above_range_stops_at_full_scale", 0, "0\n6\n", writes(704, 15, 255)},
        M517Case{"m517ex1_huge_voltage_stops_at_full_scale", 0, "0\n1e30\n", writes(704, 15, 255)},
        M517Case{"m517ex1_huge_negative_voltage_stops_at_zero", 0, "0\n-3e38\n", writes(704, 0, 0)},
        // A channel that is not one of the board's is asked again; nothing is written.
        M517Case{"m517ex1_bad_channels_are_asked_again", 0, "6\n0.5\n-1\n1000000\nx\n2\n5\n",
                 writes(708, 15, 255)},
        M517Case{"m517ex1_input_ends_at_the_channel_prompt", 0, "7\n", {}}),
    [](const auto& test) { return std::string(test.param.name); });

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
  // A number that is no channel gets the demonstration's own message; text that is no number is
  // refused by the console before the demonstration sees it.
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

// Run as its entry runs it: a break at the second prompt ends the run with 130, "*Break*" after
// the typed text, and no port written.
TEST(M517Demo, ABreakAtAPromptEndsTheRunWithoutAPortWrite) {
  DemoRun run;
  // No Enter follows the 4, so the break comes while the voltage is still being typed.
  run.go("0\n4\x03",
         [](Console& console, PortIo& ports) { run_m517_demo(console, ports, m517_ranges[0]); });
  ASSERT_TRUE(run.ending.has_value());
  EXPECT_EQ(run.ending->status, 130);
  EXPECT_EQ(run.row(2), " Output Voltage (0-5V):? 4*Break*");
  EXPECT_EQ(run.bus.accesses(), std::vector<PortAccess>{});
}

struct M539Case {
  const char* name;
  int output;  // m539ex1 is 0
  const char* typed;
  std::vector<PortAccess> expected;
  // Row of the last prompt: just below the notes, or three further down after a refused answer.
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

// The low part is rounded here, not cut: 3481.6 goes out as 13 and 154, where the M-517 gives 153.
// 2866.5 is 11 x 256 + 50.5, and the half goes to the even 50. The current loop gives (10 x 4095 -
// 16380) / 16 + 4 = 1539.625, so 6 and 4.
INSTANTIATE_TEST_SUITE_P(
    Outputs, M539Demo,
    ::testing::Values(M539Case{"m539ex1_enter", 0, "\n", writes(704, 11, 50), 5},
                      M539Case{"m539ex1_any_number", 0, "7\n", writes(704, 11, 50), 5},
                      M539Case{"m539ex2_enter", 1, "\n", writes(704, 13, 154), 5},
                      M539Case{"m539ex3_enter", 2, "\n", writes(704, 6, 4), 8},
                      M539Case{"m539ex3_text_is_asked_again", 2, "oops\n\n", writes(704, 6, 4),
                               11}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(M539Demo, TheLongNoteWrapsOntoTheNextRow) {
  DemoRun run;
  run.go("\n",
         [](Console& console, PortIo& ports) { run_m539_demo(console, ports, m539_outputs[2]); });
  // The note is 82 characters long: 80 fill the row and two start the next, which moves the later
  // rows down by one.
  EXPECT_EQ(run.row(4),
            "            4. you should input a external power (Over 9V) in current loop circu");
  EXPECT_EQ(run.row(5), "rt");
  EXPECT_EQ(run.row(6), " Analog output Range = 0 - 5V");
}

}  // namespace
}  // namespace trimbench
