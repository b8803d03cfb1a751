#include "terminal/frame_schedule.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using Clock = FrameSchedule::Clock;

const Clock::time_point epoch{};
constexpr auto interval = FrameSchedule::frame_interval;

TEST(FrameSchedule, SendsAChangeAtOnceAndAtMostSixtyFramesASecond) {
  FrameSchedule schedule(epoch);
  EXPECT_FALSE(schedule.due(epoch, false, false));
  EXPECT_EQ(schedule.next(epoch, false, false), std::nullopt);
  EXPECT_TRUE(schedule.due(epoch, true, false));
  schedule.sent(epoch);

  EXPECT_FALSE(schedule.due(epoch + 1ms, true, false));
  EXPECT_EQ(schedule.next(epoch + 1ms, true, false), epoch + interval);
  EXPECT_TRUE(schedule.due(epoch + interval, true, false));
  EXPECT_EQ(schedule.next(epoch + 1s, true, false), epoch + 1s);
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
