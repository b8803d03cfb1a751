#include "terminal/paced_sleep.h"

#include <gtest/gtest.h>

#include <optional>

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using Clock = SleepAsked::Clock;

const Clock::time_point now = Clock::time_point{} + 1h;

struct SleepCase {
  const char* name;
  Clock::duration asked;  // from now
  bool screen_changed;
  std::optional<Clock::duration> next_frame;
  bool key_waiting;
  Clock::duration wake;
};

class PacedSleep : public ::testing::TestWithParam<SleepCase> {};

TEST_P(PacedSleep, EndsWhenThePaceAndTheScreenAllow) {
  const SleepCase& c = GetParam();
  const std::optional<Clock::time_point> frame =
      c.next_frame ? std::optional(now + *c.next_frame) : std::nullopt;
  EXPECT_EQ(paced_wake({now, now + c.asked, c.screen_changed, frame, c.key_waiting}) - now, c.wake);
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, PacedSleep,
    ::testing::Values(
        // While the screen stands still a poll sleeps to the next blink edge, where its frame
        // goes out, or a quarter second when nothing blinks.
        SleepCase{"still_to_the_blink_edge", 1ms, false, 180ms, false, 180ms},
        SleepCase{"still_without_blinking", 1ms, false, std::nullopt, false, 250ms},
        SleepCase{"still_never_past_a_quarter_second", 1ms, false, 400ms, false, 250ms},
        SleepCase{"still_never_before_the_tick", 3ms, false, 1ms, false, 3ms},
        // A screen that changes goes out frame by frame: the program gets on with it.
        SleepCase{"changing", 1ms, true, 0ms, false, 5ms},
        SleepCase{"changing_never_before_the_tick", 4ms, true, 0ms, false, 5ms},
        // A key already waiting is taken by the next poll, not after a gathered sleep.
        SleepCase{"key_waiting", 1ms, false, 180ms, true, 1ms},
        // Longer waits, a delay's, last as asked; one whose time has come does not sleep.
        SleepCase{"long_wait", 5ms, false, 180ms, false, 5ms},
        SleepCase{"delay", 500ms, false, 180ms, false, 500ms},
        SleepCase{"due", 0ms, false, 180ms, false, 0ms},
        SleepCase{"past", -2ms, false, 180ms, false, -2ms}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace trimbench
