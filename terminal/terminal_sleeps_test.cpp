#include "terminal/terminal_sleeps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "terminal/frame_schedule.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using Clock = SleepParts::Clock;

const Clock::time_point start = Clock::time_point{} + 1h;

// A terminal's parts on a clock of their own, which a sleep moves on to the time it ends: a key
// that comes at a given time, a view's own source with news from a given time on, and a display
// whose marker blinks, a frame due at each quarter second, or whose screen keeps changing, a
// frame due a frame's time after the last.
class TimedParts final : public SleepParts {
 public:
  Clock::time_point time() override { return clock; }
  void serve(Clock::time_point now) override {
    if (const std::optional<Clock::time_point> due = frame_due(now); due && now >= *due) {
      frames.push_back(now);
    }
  }
  std::optional<Clock::time_point> frame_due(Clock::time_point) override {
    const Clock::time_point last = frames.empty() ? start : frames.back();
    if (changing) {
      return last + FrameSchedule::frame_interval;
    }
    return blinking ? std::optional(last + blink_turn) : std::nullopt;
  }
  bool key_held() override { return key_at && clock >= *key_at; }
  bool key_arrived() override { return key_held(); }
  bool asked_to_end() override { return end_at && clock >= *end_at; }
  // As ppoll: at once while a source has news, and a key read before is no news.
  bool sleep(Clock::time_point until, Clock::time_point now, bool wake_sources) override {
    ++sleeps;
    EXPECT_EQ(now, clock);
    if (wake_sources && readable_at && clock >= *readable_at) {
      clock += 1us;
      return true;
    }
    Clock::time_point wake = std::max(until, clock);
    if (key_at && *key_at > clock) {
      wake = std::min(wake, *key_at);
    }
    // A signal wakes the sleep, and tells nothing of keys.
    if (end_at && *end_at > clock) {
      wake = std::min(wake, *end_at);
    }
    if (wake_sources && readable_at) {
      wake = std::min(wake, *readable_at);
    }
    clock = wake;
    return (key_at && clock == *key_at) || (wake_sources && readable_at && clock >= *readable_at);
  }

  Clock::time_point clock = start;
  bool blinking = true;
  bool changing = false;
  std::optional<Clock::time_point> key_at;
  std::optional<Clock::time_point> readable_at;
  std::optional<Clock::time_point> end_at;
  int sleeps = 0;
  std::vector<Clock::time_point> frames;

 private:
  static constexpr Clock::duration blink_turn = 250ms;
};

// The console's polls of one bench millisecond each for a second, a sleep for each whose tick
// lies ahead, as the console's pace asks; the screen changing on every poll or on none.
int sleeps_of_a_second(TimedParts& parts, bool screen_changes) {
  TerminalSleeps sleeps(parts);
  for (auto tick = start + 1ms; tick <= start + 1s; tick += 1ms) {
    if (screen_changes) {
      sleeps.screen_changed();
    }
    if (tick > parts.clock) {
      sleeps.sleep_until(tick);
    }
  }
  return parts.sleeps;
}

TEST(TerminalSleeps, AnIdleProgramWakesAtTheBlinksTurnsOnly) {
  TimedParts idle;
  // One short sleep of the first screen, then one at each turn of the blink.
  EXPECT_EQ(sleeps_of_a_second(idle, false), 5);
  EXPECT_EQ(idle.frames, (std::vector<Clock::time_point>{start + 250ms, start + 500ms,
                                                         start + 750ms, start + 1000ms}));

  TimedParts still;
  still.blinking = false;
  EXPECT_EQ(sleeps_of_a_second(still, false), 5) << "a quarter second at most";

  TimedParts drawing;
  EXPECT_EQ(sleeps_of_a_second(drawing, true), 200) << "5 ms while the screen changes";
}

// A sleep ends for a frame that comes due, so a screen that keeps changing is shown at the
// display's pace, not at the sleeps'.
TEST(TerminalSleeps, AScreenThatKeepsChangingIsShownAtEveryFrame) {
  TimedParts drawing;
  drawing.changing = true;
  sleeps_of_a_second(drawing, true);
  EXPECT_EQ(drawing.frames.size(), 60U);
  EXPECT_EQ(drawing.frames.front(), start + FrameSchedule::frame_interval);
}

TEST(TerminalSleeps, AKeyEndsAGatheredSleepWhenItComes) {
  TimedParts parts;
  TerminalSleeps sleeps(parts);
  sleeps.sleep_until(start + 1ms);  // the first screen's
  const Clock::time_point asleep = parts.clock;
  parts.key_at = asleep + 20ms;
  sleeps.sleep_until(asleep + 1ms);
  EXPECT_EQ(parts.clock, asleep + 20ms);

  // A key that waits already cuts no sleep short, but none is gathered while it waits.
  sleeps.sleep_until(parts.clock + 1ms);
  EXPECT_EQ(parts.clock, asleep + 21ms);
}

// Once asked, the program ends at its next poll, which a gathered sleep must not hold up.
TEST(TerminalSleeps, ARequestToEndEndsAGatheredSleepAndAWaitForInput) {
  TimedParts parts;
  TerminalSleeps sleeps(parts);
  sleeps.sleep_until(start + 1ms);
  const Clock::time_point asleep = parts.clock;
  parts.end_at = asleep + 30ms;
  sleeps.sleep_until(asleep + 1ms);
  EXPECT_EQ(parts.clock, asleep + 30ms);
  sleeps.sleep_until(parts.clock + 1ms);
  EXPECT_EQ(parts.clock, asleep + 31ms) << "asked already: a sleep lasts as asked";

  TimedParts waiting;
  TerminalSleeps waiting_sleeps(waiting);
  waiting.end_at = start + 40ms;
  waiting_sleeps.wait_for_input(start + 1s);
  EXPECT_EQ(waiting.clock, start + 40ms);
}

TEST(TerminalSleeps, AWaitThatAsksNoGatheringLastsAsAsked) {
  TimedParts parts;
  TerminalSleeps sleeps(parts);
  parts.key_at = start + 20ms;
  sleeps.sleep_until(start + 500ms);
  EXPECT_EQ(parts.clock, start + 500ms) << "a delay's wait is not cut short";
  EXPECT_EQ(parts.frames, (std::vector<Clock::time_point>{start + 250ms, start + 500ms}));
}

// The view's own sources are its waits' alone: a console's sleep goes on through their news.
TEST(TerminalSleeps, AConsolesSleepIsNotCutShortByTheViewsSources) {
  TimedParts parts;
  parts.readable_at = start + 20ms;
  TerminalSleeps sleeps(parts);
  sleeps.sleep_until(start + 500ms);
  EXPECT_EQ(parts.clock, start + 500ms);
  EXPECT_EQ(parts.sleeps, 2) << "to the blink's turn, then to the end, never woken by the news";
}

TEST(TerminalSleeps, AWaitForInputEndsWithTheDescriptorOrAKeyWithoutSpinning) {
  TimedParts descriptor;
  TerminalSleeps sleeps(descriptor);
  descriptor.readable_at = start + 300ms;
  sleeps.wait_for_input(start + 1s);
  EXPECT_EQ(descriptor.clock, start + 300ms);
  EXPECT_EQ(descriptor.frames, std::vector<Clock::time_point>{start + 250ms});
  EXPECT_EQ(descriptor.sleeps, 2) << "to the blink's turn, then to the descriptor";

  TimedParts key;
  TerminalSleeps key_sleeps(key);
  key.key_at = start + 40ms;
  key_sleeps.wait_for_input(start + 1s);
  EXPECT_EQ(key.clock, start + 40ms);
  EXPECT_EQ(key.sleeps, 1);

  TimedParts waiting;
  TerminalSleeps waiting_sleeps(waiting);
  waiting.key_at = start;
  waiting_sleeps.wait_for_input(start + 1s);
  EXPECT_EQ(waiting.clock, start) << "a key that waits already";
  EXPECT_EQ(waiting.sleeps, 0);

  TimedParts nothing;
  nothing.blinking = false;
  TerminalSleeps nothing_sleeps(nothing);
  nothing_sleeps.wait_for_input(start + 1s);
  EXPECT_EQ(nothing.clock, start + 1s);
  EXPECT_EQ(nothing.sleeps, 1);
}

}  // namespace
}  // namespace trimbench
