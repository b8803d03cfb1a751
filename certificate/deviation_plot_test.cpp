/*
 * Checks the plot twice over: first the numbers of lay_out_plot and tick_step, then the pixels
 * that draw_plot leaves on a page. The layout tests read positions back through the tick labels
 * with value_at, so a scale that disagrees with its own ticks fails. The pixel tests go through
 * DrawnPlot, which writes a PDF, renders it and samples colours at places taken from the same
 * layout. state_like_plot gives both kinds a plot with named places, a band and two unjoined
 * series.
 */
#include "certificate/deviation_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "certificate/testing/poppler.h"
#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

TEST(DeviationPlot, TicksAtOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double reach;
    double step;
  };
  // Pairs such as 4 and 4.4 lie on and just past a boundary: a quarter of 4 is exactly 1 and keeps
  // step 1, while 1.1 moves on to 2. The small and large reaches check that the power of ten
  // follows.
  const Case cases[] = {{4, 1},   {4.4, 2},   {8, 2},           {8.8, 5},   {20, 5},
                        {22, 10}, {0.3, 0.1}, {0.0004, 0.0001}, {1000, 500}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.reach);
    EXPECT_DOUBLE_EQ(tick_step(each.reach), each.step);
  }
}

// The value a tick's label says at a height or a breadth of the page, read from the two
// ticks labelled `low` and `high`, as a reader of the plot reads it.
double value_at(const std::vector<PlotTick>& ticks, const std::string& low, const std::string& high,
                double at) {
  // A missing label fails the test here but still returns a number, so that the caller runs on
  // instead of reading past the end.
  const auto find = [&](const std::string& label) {
    const auto found = std::find_if(ticks.begin(), ticks.end(),
                                    [&](const PlotTick& tick) { return tick.label == label; });
    EXPECT_NE(found, ticks.end()) << label;
    return found == ticks.end() ? 0.0 : found->at;
  };
  const double from = find(low);
  const double to = find(high);
  // A straight line through the two ticks, which also serves outside them: with 0 and 20 as the
  // ticks, a place three spacings past 0 on the side of 20 reads 60.
  return std::stod(low) + (at - from) / (to - from) * (std::stod(high) - std::stod(low));
}

void expect_inside(const PlotLayout& layout, const PagePoint& point) {
  EXPECT_GE(point.x, layout.left);
  EXPECT_LE(point.x, layout.right);
  EXPECT_GE(point.y, layout.top);
  EXPECT_LE(point.y, layout.bottom);
}

// The series differ in fill and in the places they use, and -37 lies far outside the band of 2, so
// the points, not the band, set the y axis.
Plot state_like_plot() {
  return {"title",
          "deviation",
          "channel",
          {"0", "1", "2"},
          2,
          {{"as found", found_colour, false, false, {{0, -37}, {2, 3}}},
           {"as left", left_colour, true, false, {{0, 0}, {1, 1}}}}};
}

TEST(DeviationPlot, PointsAndTheBandLieWhereTheTicksSayTheirValuesAre) {
  const double x = 48;
  const double y = 100;
  const double width = 499;
  const PlotLayout layout = lay_out_plot(x, y, width, state_like_plot());
  // The data area must leave room on all four sides of the box for the labels and the legend.
  EXPECT_GT(layout.left, x);
  EXPECT_LT(layout.right, x + width);
  EXPECT_GT(layout.top, y);
  EXPECT_LT(layout.bottom, y + plot_height);

  std::vector<std::string> labels;
  for (const PlotTick& tick : layout.y_ticks) {
    labels.push_back(tick.label);
    // Only the tick at zero may carry the flag that draws it darker.
    EXPECT_EQ(tick.zero, tick.label == "0") << tick.label;
  }
  // The largest deviation is 37; with a tenth added it is 40.7, which gives a step of 20 and three
  // steps either way.
  EXPECT_EQ(labels, (std::vector<std::string>{"-60", "-40", "-20", "0", "20", "40", "60"}));
  // The outermost ticks lie on the edges, because the axis is rounded out to a whole step.
  EXPECT_DOUBLE_EQ(layout.y_ticks.front().at, layout.bottom);
  EXPECT_DOUBLE_EQ(layout.y_ticks.back().at, layout.top);
  for (const PlotTick& tick : layout.y_ticks) {
    EXPECT_NEAR(value_at(layout.y_ticks, "0", "20", tick.at), std::stod(tick.label), 1e-9);
  }
  // Stops the test here if there is no band, since the next lines dereference it.
  ASSERT_TRUE(layout.band);
  // The band's first edge is its upper one, at +2, and the second is at -2.
  EXPECT_NEAR(value_at(layout.y_ticks, "0", "20", layout.band->first), 2, 1e-9);
  EXPECT_NEAR(value_at(layout.y_ticks, "0", "20", layout.band->second), -2, 1e-9);

  ASSERT_EQ(layout.x_ticks.size(), 3u);
  EXPECT_EQ(layout.x_ticks[1].label, "1");
  // Each place in the middle of its third of the width.
  const double third = (layout.right - layout.left) / 3;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(layout.x_ticks[i].at, layout.left + third * (static_cast<double>(i) + 0.5));
  }
  ASSERT_EQ(layout.points.size(), 2u);
  // Each pair holds the index of the point's x tick and its deviation.
  const std::vector<std::vector<std::pair<std::size_t, double>>> expected{{{0, -37}, {2, 3}},
                                                                          {{0, 0}, {1, 1}}};
  for (std::size_t series = 0; series < 2; ++series) {
    ASSERT_EQ(layout.points[series].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const PagePoint point = layout.points[series][i];
      // A point at x = 2 must share its horizontal place with the tick of place 2, though series
      // two has no point there.
      EXPECT_DOUBLE_EQ(point.x, layout.x_ticks[expected[series][i].first].at);
      EXPECT_NEAR(value_at(layout.y_ticks, "0", "20", point.y), expected[series][i].second, 1e-9);
      expect_inside(layout, point);
    }
  }
}

// Both ways to a span of zero width: a single named place, and a single point on a numeric axis.
// The point at 2.5 gets an axis from 2 to 3, so it lies halfway along.
TEST(DeviationPlot, PutsALonePlaceOrPointInTheMiddle) {
  const Plot one_channel{"", "", "", {"0"}, 2, {{"as left", left_colour, true, false, {{0, 1}}}}};
  const Plot one_step{"", "", "", {}, 0, {{"reading", left_colour, true, true, {{2.5, 1}}}}};
  for (const Plot& plot : {one_channel, one_step}) {
    const PlotLayout layout = lay_out_plot(48, 100, 499, plot);
    // The points are indexed below, so a wrong count has to end the test.
    ASSERT_EQ(layout.points[0].size(), 1u);
    EXPECT_DOUBLE_EQ(layout.points[0][0].x, (layout.left + layout.right) / 2);
  }
}

TEST(DeviationPlot, ANumericAxisSpansThePointsAndTheLegendReadsInTheSeriesOrder) {
  const Plot plot{"Channel 0",
                  "deviation, in mV",
                  "ideal, in V",
                  {},
                  0,
                  // Not in order, so that the first is neither end.
                  {{"reading", left_colour, true, true, {{0, -0.2}, {-5, 0.4}, {5, 0.1}}}}};
  const PlotLayout layout = lay_out_plot(300, 100, 240, plot);
  // A band of 0 leaves the optional empty.
  EXPECT_FALSE(layout.band);
  std::vector<std::string> labels;
  for (const PlotTick& tick : layout.x_ticks) {
    labels.push_back(tick.label);
  }
  // The span of 10 gives a step of 5, and the ticks at both ends must survive the rounding of the
  // division.
  EXPECT_EQ(labels, (std::vector<std::string>{"-5", "0", "5"}));
  ASSERT_EQ(layout.points.size(), 1u);
  const std::vector<PagePoint>& points = layout.points[0];
  ASSERT_EQ(points.size(), 3u);
  // A numeric axis has no padding, so the points at -5 and 5 touch the edges of the data area.
  EXPECT_DOUBLE_EQ(points[1].x, layout.left);
  EXPECT_DOUBLE_EQ(points[2].x, layout.right);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(value_at(layout.x_ticks, "0", "5", points[i].x), plot.series[0].points[i].first,
                1e-9);
    EXPECT_NEAR(
        value_at(layout.y_ticks, layout.y_ticks[0].label, layout.y_ticks[1].label, points[i].y),
        plot.series[0].points[i].second, 1e-9);
    expect_inside(layout, points[i]);
  }
  // The largest deviation, 0.4, becomes 0.44 with its headroom; the step is 0.2 and the axis ends
  // at three steps.
  EXPECT_EQ(layout.y_ticks.front().label, "-0.6");
  // Ticks only inside the points' span, and never at "-0".
  const Plot later{"", "", "", {}, 0, {{"reading", left_colour, true, true, {{-2, 0}, {8, 1}}}}};
  labels.clear();
  // The first tick comes from rounding -0.41 up, which gives a negative zero; its label must still
  // read "0".
  for (const PlotTick& tick : lay_out_plot(300, 100, 240, later).x_ticks) {
    labels.push_back(tick.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "5"}));

  const PlotLayout two = lay_out_plot(48, 100, 499, state_like_plot());
  ASSERT_EQ(two.legend_marks.size(), 2u);
  EXPECT_LT(two.legend_marks[0].x, two.legend_marks[1].x);
  EXPECT_LT(two.legend_marks[1].x, two.right);
  // The legend lies in the title's strip, between the top of the box at 100 and the data area.
  EXPECT_LT(two.legend_marks[0].y, two.top);
  EXPECT_GT(two.legend_marks[0].y, 100);
}

// The plot drawn alone on a page, as pdftoppm draws it, four pixels a point.
class DrawnPlot {
 public:
  // Lays the plot out with the same arguments that draw_plot receives, so the places sampled are
  // those drawn.
  DrawnPlot(double x, double y, double width, const Plot& plot)
      : layout(lay_out_plot(x, y, width, plot)) {
    const std::string path = folder_.file("plot.pdf");
    PdfPages pages;
    draw_plot(pages, x, y, width, plot);
    std::ofstream file(path, std::ios::binary);
    file << pages.finish();
    // The bytes must have reached the file before the renderer opens it, as the stream is still
    // open here.
    EXPECT_TRUE(file.flush());
    // Filled in the body, since the rendering needs the finished file; only the plot's box is
    // rendered.
    page_.emplace(path, 1, x, y, width, plot_height, 4);
  }

  const PlotLayout layout;

  // Whether the pixel at the place has the colour.
  ::testing::AssertionResult has(const char* what, PagePoint at, Colour colour) const {
    const Colour seen = page_->at(at.x, at.y);
    if (testing::near(seen, colour)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << what << ": " << seen.red << " " << seen.green << " " << seen.blue;
  }

 private:
  testing::TempDir folder_;
  std::optional<testing::PageRendering> page_;
};

constexpr Colour white{1, 1, 1};

// Each colour at the places the layout gives.
TEST(DeviationPlot, IsDrawnWhereItsLayoutSaysInItsColours) {
  const DrawnPlot drawn(48, 100, 499, state_like_plot());
  const PlotLayout& layout = drawn.layout;
  // Of the seven ticks from -60 to 60, the fourth is zero.
  const double zero = layout.y_ticks[3].at;
  const PagePoint found = layout.points[0][0];  // -37: below the band
  const PagePoint left = layout.points[1][1];   // 1: inside it
  struct Place {
    const char* what;
    PagePoint at;
    Colour colour;
  };
  // The samples keep clear of other ink: the band is about 1.7 points high on either side of zero,
  // so halfway to its edge misses the zero line, which is 0.6 thick. A ring is sampled on its
  // radius, where its stroke is centred, and again at its centre, which must stay unpainted.
  const Place places[] = {
      {"the band above zero", {layout.left + 10, (layout.band->first + zero) / 2}, band_colour},
      {"the band below zero", {layout.left + 10, (layout.band->second + zero) / 2}, band_colour},
      {"above the band", {layout.left + 10, layout.band->first - 3}, white},
      {"the zero line at its right end", {layout.right - 0.5, zero}, ink},
      {"the as-found ring", {found.x + point_radius, found.y}, found_colour},
      {"inside the ring", found, white},
      {"the as-left dot", left, left_colour},
      {"beside the dot", {left.x + point_radius + 1, left.y}, band_colour},
      {"the legend's ring",
       {layout.legend_marks[0].x - point_radius, layout.legend_marks[0].y},
       found_colour},
      {"inside the legend's ring", layout.legend_marks[0], white},
      // Its label begins up to the right: nothing joins the two.
      {"between the ring and its label",
       {layout.legend_marks[0].x + 3.8, layout.legend_marks[0].y - 2.25},
       white},
      {"the legend's dot", layout.legend_marks[1], left_colour},
  };
  for (const Place& place : places) {
    EXPECT_TRUE(drawn.has(place.what, place.at, place.colour));
  }
}

TEST(DeviationPlot, JoinsTheSweepsPointsWithALine) {
  // The two deviations are opposite, so the middle of the joining line falls on the zero line and
  // must cover it.
  const Plot plot{"Channel 0", "", "",
                  {},          0,  {{"reading", left_colour, true, true, {{0, 1}, {5, -1}}}}};
  const DrawnPlot drawn(48, 100, 240, plot);
  const PagePoint first = drawn.layout.points[0][0];
  const PagePoint last = drawn.layout.points[0][1];
  EXPECT_TRUE(drawn.has("between the points", {(first.x + last.x) / 2, (first.y + last.y) / 2},
                        left_colour));
  // Four points lower is clear of both lines, and with no band the page shows through.
  EXPECT_TRUE(
      drawn.has("under the line", {(first.x + last.x) / 2, (first.y + last.y) / 2 + 4}, white));
}

}  // namespace
}  // namespace trimbench
