#pragma once

#include <optional>
#include <string>
#include <vector>

#include "certificate/pdf_pages.h"

namespace trimbench {

// A plot of deviations around zero: points of each series, joined or not, over a band of
// ± band (none when 0), with the x axis either the series' own values or named places.
struct PlotSeries {
  std::string label;
  Colour colour;
  bool filled;  // a dot; else a ring
  bool joined;  // a line through the points in order
  std::vector<std::pair<double, double>> points;
};

struct Plot {
  std::string title;
  std::string y_label;
  std::string x_label;
  std::vector<std::string> x_places;  // at x = 0, 1, ...; none for a numeric axis
  double band = 0;
  std::vector<PlotSeries> series;
};

inline constexpr double plot_height = 150;
inline constexpr double point_radius = 2.6;
inline constexpr Colour band_colour{0.86, 0.93, 0.86};

// Where a plot's parts lie on the page, in points: worked out from the plot alone, so that
// drawing it only follows what is here.
struct PagePoint {
  double x, y;
  friend bool operator==(const PagePoint&, const PagePoint&) = default;
};
struct PlotTick {
  double at;  // y on a y axis, x on an x axis
  std::string label;
  bool zero;  // a y axis's line at zero, drawn darker
  friend bool operator==(const PlotTick&, const PlotTick&) = default;
};
struct PlotLayout {
  double left, top, right, bottom;                // where the data lies
  std::optional<std::pair<double, double>> band;  // its top and bottom
  std::vector<PlotTick> y_ticks;                  // from the bottom up
  std::vector<PlotTick> x_ticks;                  // left to right: places, or numbers
  std::vector<PagePoint> legend_marks;            // one a series, its label to the right
  std::vector<std::vector<PagePoint>> points;     // each series' points, as the plot has them
};

// The plot in a box `width` wide and plot_height high at (x, y).
PlotLayout lay_out_plot(double x, double y, double width, const Plot& plot);
void draw_plot(PdfPages& pages, double x, double y, double width, const Plot& plot);

// Ticks at 1, 2 or 5 times a power of ten, at most four from zero to `reach` and past it.
double tick_step(double reach);

}  // namespace trimbench
