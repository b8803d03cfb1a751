/*
 * Checks how a plan and the bench's values become what the records keep, with no store opened and
 * no bench simulated. One shared plan feeds the tests of the session's start, and the due-date
 * test changes only its two dates. Expected values are written out in full, so a change in order,
 * scale or wording shows up here.
 */
#include "recording/session_plan.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

using namespace std::chrono;

// The DVM has a due date and an uncertainty while the DAM has neither, so swapping the two would
// show in the identities compared below.
RecordingPlan plan() {
  return {"517-0042",
          "Ada",
          "bench-3",
          DecisionRule{2},
          {{{year{2027} / 3 / 1, "0.0035 % + 5 uV"}, {std::nullopt, ""}}}};
}

TEST(SessionPlanTest, EveryStateOfEveryChannelWithItsTargetAndUnit) {
  const SessionStart start = session_start(Board::m539, plan(), 1'000, simulated_meters());
  EXPECT_EQ(start.board, "M-539");
  EXPECT_EQ(start.serial, "517-0042");
  EXPECT_EQ(start.operator_name, "Ada");
  EXPECT_EQ(start.bench, "bench-3");
  EXPECT_EQ(start.started_at, 1'000);
  EXPECT_EQ(start.rule, DecisionRule{2});
  // Eight channels with three states each.
  ASSERT_EQ(start.states.size(), 24u);
  const StatePlan expected[] = {
      {0, "unipolar voltage", {49988, 4}, "V"},
      {0, "bipolar voltage", {0, 4}, "V"},
      {0, "current loop", {40000, 4}, "mA"},
      {1, "unipolar voltage", {49988, 4}, "V"},
  };
  // The first four entries pin the order: all the states of channel 0 come before channel 1. The
  // check of back() below pins the other end, at channel 7.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(start.states[i], expected[i]) << i;
  }
  EXPECT_EQ(start.states.back(), (StatePlan{7, "current loop", {40000, 4}, "mA"}));
  EXPECT_EQ(start.states[0].target.text(), "4.9988");
}

TEST(SessionPlanTest, MetersAsTheyNameThemselvesWithTheUsersCalibration) {
  const SessionStart simulated = session_start(Board::m517, plan(), 0, simulated_meters());
  ASSERT_EQ(simulated.meters.size(), 2u);
  EXPECT_EQ(simulated.meters[0],
            (MeterIdentity{"DVM", "simulated", "simulated", "simulated", "simulated",
                           year{2027} / 3 / 1, "0.0035 % + 5 uV"}));
  EXPECT_EQ(simulated.meters[1], (MeterIdentity{"DAM", "simulated", "simulated", "simulated",
                                                "simulated", std::nullopt, ""}));
  // A real bench knows a meter once it has answered.
  const KnownMeters only_the_dam{std::nullopt, MeterName{"HP", "34401A", "MY123", "11-5-2"}};
  // With the DVM unknown, the DAM moves up to the front of the list, yet its calibration must
  // still come from the plan's second place, which has no date and no uncertainty.
  const SessionStart real = session_start(Board::m517, plan(), 0, only_the_dam);
  ASSERT_EQ(real.meters.size(), 1u);
  EXPECT_EQ(real.meters[0],
            (MeterIdentity{"DAM", "HP", "34401A", "MY123", "11-5-2", std::nullopt, ""}));
}

TEST(SessionPlanTest, AnObservationKeepsTheMetersLastDigit) {
  const Observation observation = observation_of(
      BenchObservation{2, CalibrationState::bipolar_voltage, -12, 77, -40, simulated_meter_name()});
  EXPECT_EQ(observation, (Observation{{-12, 4}, 77, -40}));
  // The reading counts in the fourth decimal, so -12 needs two zeros after the point and has to
  // keep its sign.
  EXPECT_EQ(observation.reading.text(), "-0.0012");
}

// A date is passed from the day after it on; on the due day itself the meter is still good.
TEST(SessionPlanTest, ADueDateAlreadyPassedIsTold) {
  // 2026-01-31T14:05:09.250Z
  const Milliseconds at = 1'769'868'309'250;
  // The last two cases use the same DAM date, once alone and once after the DVM's, because the
  // wording depends on what was told before it. In the second case neither date has passed, so
  // there is no text at all.
  const struct {
    std::optional<year_month_day> dvm, dam;
    std::optional<std::string> told;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {year{2026} / 1 / 31, year{2026} / 2 / 1, std::nullopt},
      {year{2026} / 1 / 30, std::nullopt, "the DVM's calibration was due on 2026-01-30"},
      {std::nullopt, year{2025} / 12 / 1, "the DAM's calibration was due on 2025-12-01"},
      {year{2026} / 1 / 30, year{2025} / 12 / 1,
       "the DVM's calibration was due on 2026-01-30, and the DAM's on 2025-12-01"},
  };
  for (const auto& c : cases) {
    RecordingPlan dated = plan();
    dated.meters[0].due = c.dvm;
    dated.meters[1].due = c.dam;
    EXPECT_EQ(passed_due_dates(dated, at), c.told);
  }
}

}  // namespace
}  // namespace trimbench
