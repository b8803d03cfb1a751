#include "terminal/frame_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using Clock = FrameSchedule::Clock;

const Clock::time_point epoch{};
constexpr auto interval = FrameSchedule::frame_interval;

// The same at the epoch and after a quiet spell: the pace holds no credit for the frames that
// were not sent meanwhile.
TEST(FrameSchedule, SendsAChangeAtOnceAndHoldsTheThirdOfABurst) {
  for (const auto quiet : {0s, 10s}) {
    SCOPED_TRACE(quiet.count());
    FrameSchedule schedule(epoch);
    const Clock::time_point start = epoch + quiet;
    EXPECT_FALSE(schedule.due(start, false, false));
    EXPECT_EQ(schedule.next(start, false, false), std::nullopt);
    EXPECT_TRUE(schedule.due(start, true, false));
    schedule.sent(start);

    // One frame in hand: a second change goes out at once, a third waits for its turn.
    EXPECT_TRUE(schedule.due(start + 1ms, true, false));
    schedule.sent(start + 1ms);
    EXPECT_FALSE(schedule.due(start + 2ms, true, false));
    EXPECT_EQ(schedule.next(start + 2ms, true, false), start + interval);
    EXPECT_TRUE(schedule.due(start + interval, true, false));
    EXPECT_EQ(schedule.next(start + 1s, true, false), start + 1s);
  }
}

// A key is answered at once after the blink's frame, as after any quiet spell.
TEST(FrameSchedule, AChangeJustAfterABlinkFrameGoesOutAtOnce) {
  FrameSchedule schedule(epoch);
  schedule.sent(epoch);
  ASSERT_TRUE(schedule.due(epoch + 250ms, false, true));
  schedule.sent(epoch + 250ms);
  EXPECT_TRUE(schedule.due(epoch + 251ms, true, true));
  EXPECT_EQ(schedule.next(epoch + 251ms, true, true), epoch + 251ms);
}

// Whatever the change and the blinking, frames run at 60 a second once the one frame in hand
// is spent, and no second ever holds more than that one frame over.
TEST(FrameSchedule, ContinuousChangeKeepsToSixtyFramesASecond) {
  FrameSchedule schedule(epoch);
  std::vector<Clock::time_point> frames;
  for (auto now = epoch; now < epoch + 3s; now += 100us) {
    if (schedule.due(now, true, true)) {
      schedule.sent(now);
      frames.push_back(now);
    }
  }
  const auto in_second_from = [&](Clock::time_point start) {
    return std::count_if(frames.begin(), frames.end(), [&](Clock::time_point frame) {
      return frame >= start && frame < start + 1s;
    });
  };
  EXPECT_EQ(in_second_from(epoch), 61);
  EXPECT_EQ(in_second_from(epoch + 1s), 60);
  EXPECT_EQ(in_second_from(epoch + 2s), 60);
  for (const Clock::time_point frame : frames) {
    EXPECT_LE(in_second_from(frame), 61);
  }
}

TEST(FrameSchedule, BlinkingHidesGlyphsAQuarterSecondTwiceASecond) {
  const FrameSchedule schedule(epoch);
  for (const auto& [time, hidden] : {std::pair{0ms, false},
                                     {249ms, false},
                                     {250ms, true},
                                     {499ms, true},
                                     {500ms, false},
                                     {750ms, true}}) {
    EXPECT_EQ(schedule.glyphs_hidden(epoch + time), hidden) << time.count();
  }
}

TEST(FrameSchedule, BlinkingCellsWakeTheDisplayAtEachTurnOnly) {
  FrameSchedule schedule(epoch);
  schedule.sent(epoch);
  EXPECT_FALSE(schedule.due(epoch + 100ms, false, true));
  EXPECT_EQ(schedule.next(epoch + 100ms, false, true), epoch + 250ms);
  EXPECT_TRUE(schedule.due(epoch + 250ms, false, true));
  schedule.sent(epoch + 250ms);
  EXPECT_EQ(schedule.next(epoch + 300ms, false, true), epoch + 500ms);
  EXPECT_EQ(schedule.next(epoch + 300ms, false, false), std::nullopt);
}

TEST(FrameSchedule, AMissedTurnIsNeverAWakeUpInThePast) {
  FrameSchedule schedule(epoch);
  schedule.sent(epoch);
  // Back in the phase last drawn: nothing is due, and the next turn lies ahead.
  EXPECT_FALSE(schedule.due(epoch + 510ms, false, true));
  EXPECT_EQ(schedule.next(epoch + 510ms, false, true), epoch + 750ms);
}

}  // namespace
}  // namespace trimbench
