/*
 * Checks the control line's parser and the wording of faults, without a running meter. The
 * accepted lines are fed one after another, each with the faults the last one gave, as the server
 * does; the refused ones run as a table, each starting from no faults.
 */
#include "benchmeter/meter_faults.h"

#include <gtest/gtest.h>

#include "text/failure.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;

TEST(ControlLine, EachFaultAddsToThoseThereAreUntilNormal) {
  MeterFaults faults = parse_control_line("slow 300", {}).faults;
  EXPECT_EQ(faults.slow, 300ms);
  // Each result goes into the next call, so a line that cleared an earlier fault would show in the
  // text below. The blanks around garbage check that they are no argument.
  for (const char* line : {"silent", "drop", " garbage ", "split", "endless", "error"}) {
    faults = parse_control_line(line, faults).faults;
  }
  EXPECT_EQ(faults_text(faults),
            "answers 300 ms late, answers nothing, drops the connection at a command, answers "
            "garbage, answers in pieces, answers a line without end, error -330,\"Self-test "
            "failed\" in the queue after every setup");
  EXPECT_EQ(parse_control_line("normal", faults).faults, MeterFaults{});
  EXPECT_EQ(faults_text(MeterFaults{}), "none");
}

TEST(ControlLine, AnErrorMayBeGivenItsCodeAndText) {
  const MeterFaults faults = parse_control_line("error -222 Data out of range", {}).faults;
  EXPECT_EQ(faults.error, (MeterErrorEntry{-222, "Data out of range"}));
  // The plus is worth its own case, since from_chars alone would refuse it.
  EXPECT_EQ(parse_control_line("error +532 Cannot achieve", {}).faults.error,
            (MeterErrorEntry{532, "Cannot achieve"}));
}

TEST(ControlLine, HelpChangesNothing) {
  const MeterFaults faults = parse_control_line("silent", {}).faults;
  const ControlLine help = parse_control_line("help", faults);
  EXPECT_TRUE(help.help);
  EXPECT_EQ(help.faults, faults);
}

// says is a part of the message, not the whole, so one row can check the reason and another how
// the line is quoted.
struct Refused {
  const char* line;
  const char* says;
};

class ControlLineBad : public ::testing::TestWithParam<Refused> {};

TEST_P(ControlLineBad, IsRefusedInOneLine) {
  try {
    parse_control_line(GetParam().line, {});
    FAIL() << GetParam().line << " was taken";
  } catch (const Failure& error) {
    const std::string line = error.what();
    EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
    // The message quotes what was typed, so it must stay one line whatever the input held.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

// The rows sit on the edges of the rules: 0 and 60001 around the delay's range, 0 and 1000 for the
// code, a code without text. The row with a control byte expects it escaped in the message, and
// "SLOW 5" shows that case matters.
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlLineBad,
    ::testing::Values(
        Refused{"slow", "needs the delay in milliseconds, 1 to 60000: slow 300"},
        Refused{"slow 0", "needs the delay"}, Refused{"slow 60001", "needs the delay"},
        Refused{"slow -5", "needs the delay"}, Refused{"slow +-5", "needs the delay"},
        Refused{"slow 5ms", "needs the delay"}, Refused{"silent now", "takes nothing after silent"},
        Refused{"normal 1", "takes nothing after normal"},
        Refused{"error -222", "needs a code from -999 to 999 but 0, then the text"},
        Refused{"error 0 No error", "needs a code"}, Refused{"error 1000 x", "needs a code"},
        Refused{"error x Data", "needs a code"},
        Refused{"error -222 \"quoted\"", "then the text without quotes"},
        Refused{"error -222 a\x1b[2J", "\"error -222 a\\x1b[2J\""},
        Refused{"SLOW 5", "is no control; give one of: slow MS"},
        Refused{"reboot", "is no control"}));

}  // namespace
}  // namespace trimbench
