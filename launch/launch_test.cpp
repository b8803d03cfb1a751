/*
 * Runs small program bodies through run_to_end on a headless console and checks the exit status,
 * the failure text and the first two screen rows they leave. The bodies are plain functions that
 * end in different ways: by end_program, by typed keys running out, by a fatal error, by a break
 * at a prompt or by a thrown RunFailure. A table of EndingCase rows pairs a body with its typed
 * keys and expected result, and one parameterised test runs them all. The last test makes such a
 * run through HeadlessRun::run instead, which leaves the ending in the harness.
 */
#include "launch/launch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/testing/screen_text.h"
#include "launch/testing/headless_run.h"
#include "ports/port_map.h"
#include "text/failure.h"

namespace trimbench {
namespace {

constexpr ProgramIdentity m517trim{"m517trim", DisplayAdapter::colour};

void ends_itself(Console& console, PortIo&) {
  console.print_text("done", LineEnd::no);
  console.end_program();
}

void polls_until_the_keys_run_out(Console& console, PortIo&) {
  console.print_text("polling", LineEnd::no);
  // The loop has no exit of its own; the run is ended from within poll_key once the typed keys are
  // used up.
  for (;;) {
    console.poll_key();
  }
}

void moves_off_the_screen(Console& console, PortIo&) {
  console.print_text("abc", LineEnd::no);
  // Row 26 lies one below the 25-row screen, which makes this call a fatal error.
  console.move_cursor(26, 1);
}

void asks_for_a_channel(Console& console, PortIo&) {
  console.input_number(" Channel:");
}

// As a trace whose file has filled up fails the port write that it records.
void writes_a_port_that_fails(Console& console, PortIo& ports) {
  console.print_text("writing", LineEnd::no);
  ports.write_byte(board_base, 15);
  throw RunFailure("cannot write trace file t: No space left on device");
}

struct EndingCase {
  const char* name;
  const char* typed;
  void (*body)(Console&, PortIo&);
  bool trace_fails;  // the trace cannot be made current at the end
  int status;
  // Holds the text of a RunFailure. A fatal error and a break leave it empty, since what they have
  // to say stands on the screen.
  std::optional<std::string> failure;
  const char* row_1;
  const char* row_2;
};

class Ending : public ::testing::TestWithParam<EndingCase> {};

// The run a program's entry makes, headless: every ending gives its status and its screen, and
// the last screen is shown however the run ends.
TEST_P(Ending, GivesItsStatusAndItsScreen) {
  const EndingCase& c = GetParam();
  testing::HeadlessRun run(m517trim);
  run.terminal.type(c.typed);
  const RunEnding ending = run_to_end(run.console, run.io, c.body, [&] {
    // When the body has failed already, as in the_first_failure_told, this second failure must not
    // replace the body's text.
    if (c.trace_fails) {
      throw RunFailure("cannot write trace file t: Input/output error");
    }
  });
  EXPECT_EQ(ending.status, c.status);
  EXPECT_EQ(ending.failure, c.failure);
  EXPECT_EQ(testing::row_text(run.console.screen(), 1), c.row_1);
  EXPECT_EQ(testing::row_text(run.console.screen(), 2), c.row_2);
  EXPECT_TRUE(run.terminal.finished);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, Ending,
    ::testing::Values(
        EndingCase{"its_own_end", "", ends_itself, false, 0, std::nullopt, "done", ""},
        EndingCase{"keys_run_out", "abc", polls_until_the_keys_run_out, false, 0, std::nullopt,
                   "polling", ""},
        EndingCase{"fatal_error", "", moves_off_the_screen, false, 1, std::nullopt, "abc",
                   "Illegal function call in module m517trim at address 46C6:0101"},
        EndingCase{"break_at_a_prompt", "12\x03", asks_for_a_channel, false, 130, std::nullopt,
                   " Channel:? 12*Break*", ""},
        EndingCase{"failure_while_running", "", writes_a_port_that_fails, false, 1,
                   "cannot write trace file t: No space left on device", "writing", ""},
        EndingCase{"failure_at_the_end", "", ends_itself, true, 1,
                   "cannot write trace file t: Input/output error", "done", ""},
        EndingCase{"the_first_failure_told", "", writes_a_port_that_fails, true, 1,
                   "cannot write trace file t: No space left on device", "writing", ""}),
    [](const auto& test) { return std::string(test.param.name); });

// What the harness runs is that same run.
TEST(HeadlessRun, EndsAsTheProgramsEntryEnds) {
  testing::HeadlessRun run(m517trim);
  run.terminal.type("7\x03");
  run.run(asks_for_a_channel);
  ASSERT_TRUE(run.ending.has_value());
  EXPECT_EQ(run.ending->status, 130);
  EXPECT_EQ(testing::row_text(run.console.screen(), 1), " Channel:? 7*Break*");
  EXPECT_TRUE(run.terminal.finished);
}

}  // namespace
}  // namespace trimbench
