#pragma once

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

void draw_plot(PdfPages& pages, double x, double y, double width, const Plot& plot);

// Ticks at 1, 2 or 5 times a power of ten, at most four from zero to `reach` and past it.
double tick_step(double reach);

}  // namespace trimbench
