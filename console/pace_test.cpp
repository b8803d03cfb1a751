#include "console/pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/testing/scripted_terminal.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedTerminal;

struct PaceCase {
  const char* name;
  double scale;
  std::chrono::milliseconds late_by;  // how late each sleep of the terminal wakes
  int ticks;
  std::chrono::nanoseconds tick;  // the bench time each lasts
  std::chrono::milliseconds elapsed;
  int sleeps;
};

class PaceTable : public ::testing::TestWithParam<PaceCase> {};

// Every tick lasts its scaled time from the one before, on the terminal's clock, and runs the
// hook before each sleep alone.
TEST_P(PaceTable, KeepsTheBenchPcsTime) {
  const PaceCase& c = GetParam();
  ScriptedTerminal terminal;
  terminal.late_by = c.late_by;
  Pace pace(terminal, c.scale);
  int hooks = 0;
  const std::function<void()> hook = [&] { ++hooks; };
  const auto start = terminal.now();
  for (int tick = 0; tick < c.ticks; ++tick) {
    pace.keep(c.tick, hook);
  }
  EXPECT_EQ(terminal.now() - start, c.elapsed);
  EXPECT_EQ(terminal.sleeps, c.sleeps);
  EXPECT_EQ(hooks, c.sleeps);
}

constexpr auto poll = Pace::poll_time;
constexpr auto delay_of_5000_passes = 5000 * Pace::delay_pass_time;

INSTANTIATE_TEST_SUITE_P(
    Ticks, PaceTable,
    ::testing::Values(
        PaceCase{"polls_of_1ms", 1, 0ms, 1000, poll, 1000ms, 1000},
        PaceCase{"a_delay_of_5000_passes", 1, 0ms, 1, delay_of_5000_passes, 500ms, 1},
        PaceCase{"half_the_time", 0.5, 0ms, 1000, poll, 500ms, 1000},
        PaceCase{"twice_the_time", 2, 0ms, 1, delay_of_5000_passes, 1000ms, 1},
        PaceCase{"no_pace", 0, 0ms, 1000, poll, 0ms, 0},
        // A sleep 5 ms late covers the five ticks after it: one sleep in six, and the thousand
        // still take a second, the last sleep's lateness aside.
        PaceCase{"a_late_wake_is_caught_up", 1, 5ms, 1000, poll, 1002ms, 167},
        // Gathered up to the next blink edge: four wake-ups a second.
        PaceCase{"a_gathered_sleep_is_caught_up", 1, 250ms, 1000, poll, 1004ms, 4},
        // Half a second behind is still caught up on: nine ticks without a sleep.
        PaceCase{"half_a_second_late_is_caught_up", 1, 500ms, 10, poll, 501ms, 1},
        // Further behind, the pace starts afresh rather than racing through the ticks missed.
        PaceCase{"just_past_half_a_second_starts_afresh", 1, 501ms, 10, poll, 5020ms, 10},
        PaceCase{"far_behind_starts_afresh", 1, 600ms, 10, poll, 6010ms, 10}),
    [](const auto& test) { return std::string(test.param.name); });

// The ticks that catch up on a sleep that ended late were due before it ended: a key that came
// while it slept answers the tick due when it ended, so that what it starts lasts its time.
TEST(Pace, KeysAreDueOnceTheTicksBeforeALateWakeHaveRun) {
  ScriptedTerminal terminal;
  terminal.late_by = 100ms;
  Pace pace(terminal, 1);
  int tick = 1;
  pace.keep(poll, {});
  while (!pace.keys_due()) {
    pace.keep(poll, {});
    ++tick;
  }
  EXPECT_EQ(tick, 101) << "the tick due when the sleep ended";
  EXPECT_EQ(terminal.sleeps, 1);
}

// A key that had come before a sleep is due as soon as the sleep ends, however late: the time
// lost is not caught up on, so the tick after it sleeps again.
TEST(Pace, AKeyThatCameBeforeASleepIsDueWhenItEnds) {
  ScriptedTerminal terminal;
  terminal.late_by = 100ms;
  Pace pace(terminal, 1);
  terminal.type("x");
  pace.keep(poll, {});
  EXPECT_TRUE(pace.keys_due());
  EXPECT_FALSE(pace.catching_up(poll));
  pace.keep(poll, {});
  EXPECT_EQ(terminal.sleeps, 2);
}

// After a wait that is no part of the pace, such as a typed line, the next tick lasts its whole
// time from then, not caught up on.
TEST(Pace, ARestartTimesTheNextTickFromNow) {
  ScriptedTerminal terminal;
  Pace pace(terminal, 1);
  pace.keep(poll, {});
  terminal.wait_until(terminal.now() + 300ms);
  pace.restart();
  const auto restarted = terminal.now();
  pace.keep(poll, {});
  EXPECT_EQ(terminal.now() - restarted, poll);
  EXPECT_EQ(terminal.sleeps, 3);
}

}  // namespace
}  // namespace trimbench
