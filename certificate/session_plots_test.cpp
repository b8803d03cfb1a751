/*
 * Checks the plot data built from small hand-made sessions, without drawing anything. Decimals are
 * written as digits and a count of decimals, so {49988, 4} is 4.9988. Both tests pass their points
 * through one helper, which compares them in order.
 */
#include "certificate/session_plots.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

// The assertion on the sizes leaves this helper before the loop could index past the shorter list.
// Deviations get a small tolerance because scaling them in floating point leaves rounding errors.
void expect_points(const std::vector<std::pair<double, double>>& points,
                   const std::vector<std::pair<double, double>>& expected) {
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(points[i].first, expected[i].first);
    EXPECT_NEAR(points[i].second, expected[i].second, 1e-9);
  }
}

TEST(SessionPlots, AStatesPlotHasEachChannelsDeviationInTheTargetsLastDigit) {
  const StatePlan unipolar{0, "unipolar voltage", {49988, 4}, "V"};
  const StatePlan loop{0, "current loop", {4000, 3}, "mA"};
  SessionRecord session;
  // The loop result sits among the voltage ones to show that it is skipped. Channel 1 has no
  // reading and channel 2 only the one as found, so the two series differ in length.
  session.states = {
      {unipolar, {2, 4}, Observation{{49951, 4}, 1, 0}, Observation{{49988, 4}, 2, 0}},
      {loop, {1, 3}, Observation{{3990, 3}, 1, 0}, Observation{{4001, 3}, 2, 0}},
      {{1, "unipolar voltage", {49988, 4}, "V"}, {2, 4}, std::nullopt, std::nullopt},
      {{2, "unipolar voltage", {49988, 4}, "V"},
       {2, 4},
       Observation{{49991, 4}, 1, 0},
       std::nullopt},
  };
  const Plot plot = state_plot(session, "unipolar voltage");
  EXPECT_EQ(plot.title, "Deviation from target: unipolar voltage");
  EXPECT_EQ(plot.y_label, "deviation, in 0.0001 V");
  EXPECT_EQ(plot.x_label, "channel");
  EXPECT_EQ(plot.x_places, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_DOUBLE_EQ(plot.band, 2);
  ASSERT_EQ(plot.series.size(), 2u);
  const PlotSeries& found = plot.series[0];
  EXPECT_EQ(found.label, "as found");
  EXPECT_EQ(found.colour, found_colour);
  EXPECT_FALSE(found.filled);
  EXPECT_FALSE(found.joined);
  // 4.9951 less 4.9988 is -37 last digits. Channel 2 stays at place 2, although channel 1 gave no
  // point.
  expect_points(found.points, {{0, -37}, {2, 3}});
  const PlotSeries& left = plot.series[1];
  EXPECT_EQ(left.label, "as left");
  EXPECT_EQ(left.colour, left_colour);
  EXPECT_TRUE(left.filled);
  EXPECT_FALSE(left.joined);
  expect_points(left.points, {{0, 0}});

  // Here the last digit is 0.001 mA, so 3.990 against 4.000 gives -10 and the tolerance of 0.001 a
  // band of 1.
  const Plot current = state_plot(session, "current loop");
  EXPECT_EQ(current.y_label, "deviation, in 0.001 mA");
  EXPECT_DOUBLE_EQ(current.band, 1);
  expect_points(current.series[0].points, {{0, -10}});
  expect_points(current.series[1].points, {{0, 1}});
}

TEST(SessionPlots, ASweepHasAJoinedPlotAChannelInThousandthsOfItsUnit) {
  SessionRecord session;
  // Ideal values have one decimal and readings four, so the subtraction must bring them to one
  // scale: 4.9988 less 5.0 is -1.2 mV.
  session.sweep = {
      {0, 0, {0, 1}, {-6, 4}, "V"},
      {0, 4095, {50, 1}, {49988, 4}, "V"},
      {3, 0, {-100, 1}, {-99990, 4}, "V"},
  };
  const std::vector<Plot> plots = sweep_plots(session);
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[0].title, "Channel 0");
  EXPECT_EQ(plots[1].title, "Channel 3");
  for (const Plot& plot : plots) {
    SCOPED_TRACE(plot.title);
    EXPECT_EQ(plot.y_label, "deviation, in mV");
    EXPECT_EQ(plot.x_label, "ideal, in V");
    EXPECT_TRUE(plot.x_places.empty());
    EXPECT_DOUBLE_EQ(plot.band, 0);
    ASSERT_EQ(plot.series.size(), 1u);
    EXPECT_EQ(plot.series[0].colour, left_colour);
    EXPECT_TRUE(plot.series[0].filled);
    EXPECT_TRUE(plot.series[0].joined);
  }
  expect_points(plots[0].series[0].points, {{0, -0.6}, {5, -1.2}});
  expect_points(plots[1].series[0].points, {{-10, 1}});
  // A session without a sweep gives no plots, rather than one empty plot.
  EXPECT_TRUE(sweep_plots(SessionRecord{}).empty());
}

}  // namespace
}  // namespace trimbench
