/*
 * Turns a Plot of deviations into page coordinates, then paints them. lay_out_plot scans the band
 * and the points for the axes' reach, rounds the y axis out to whole ticks and maps values through
 * one pair of linear functions, so that ticks, band and points share a scale. draw_plot calls it
 * and paints from the back forward: band, grid, labels, then each series with its legend entry.
 * Both go through plot.series by index, so legend_marks[i] and points[i] belong to series i.
 */
#include "certificate/deviation_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trimbench {

namespace {

constexpr double title_room = 16;
constexpr double left_room = 44;
constexpr double right_room = 8;
constexpr double bottom_room = 30;
constexpr double legend_width = 60;
constexpr Colour grid_colour{0.85, 0.85, 0.85};

std::string number_text(double value) {
  char text[32];
  // Never "-0".
  std::snprintf(text, sizeof text, "%g", value == 0 ? 0.0 : value);
  return text;
}

void set_colour(cairo_t* cairo, Colour colour) {
  cairo_set_source_rgb(cairo, colour.red, colour.green, colour.blue);
}

void draw_mark(cairo_t* cairo, PagePoint at, bool filled) {
  // Drops the current point that PdfPages::text leaves; cairo_arc would otherwise join it to the
  // circle with a line.
  cairo_new_path(cairo);
  cairo_arc(cairo, at.x, at.y, point_radius, 0, 2 * M_PI);
  filled ? cairo_fill(cairo) : cairo_stroke(cairo);
}

}  // namespace

double tick_step(double reach) {
  const double raw = reach / 4;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) {
      return factor * power;
    }
  }
  // Past five powers, as for 22: raw is 5.5, power 1, step 10.
  return 10 * power;
}

PlotLayout lay_out_plot(double x, double y, double width, const Plot& plot) {
  PlotLayout layout{x + left_room,
                    y + title_room,
                    x + width - right_room,
                    y + plot_height - bottom_room,
                    std::nullopt,
                    {},
                    {},
                    {},
                    {}};
  // Starting from the band keeps it inside the axis; the tiny floor keeps the step above zero when
  // there is no band and each deviation is 0.
  double reach = std::max(plot.band, 1e-12);
  double x_low = 0;
  double x_high = plot.x_places.empty() ? 0 : static_cast<double>(plot.x_places.size()) - 1;
  // Without places the first point sets both ends, so that the axis need not take in 0.
  bool first = plot.x_places.empty();
  for (const PlotSeries& series : plot.series) {
    for (const auto& [px, py] : series.points) {
      reach = std::max(reach, std::abs(py));
      if (first) {
        x_low = x_high = px;
        first = false;
      }
      x_low = std::min(x_low, px);
      x_high = std::max(x_high, px);
    }
  }
  // A tenth of headroom, then out to a whole step: 37 becomes 40.7, the step 20 and the reach 60.
  const double step = tick_step(reach * 1.1);
  reach = step * std::ceil(reach * 1.1 / step);
  if (x_high <= x_low) {
    // A lone place or point, in the middle.
    x_low -= 0.5;
    x_high += 0.5;
  }
  // Half a place at either end puts each place in the middle of its share: with three, place 0
  // lies at 0.5 / 3 of the width.
  const double x_pad = plot.x_places.empty() ? 0 : 0.5;
  const auto to_x = [&](double value) {
    return layout.left +
           (value - x_low + x_pad) / (x_high - x_low + 2 * x_pad) * (layout.right - layout.left);
  };
  // Zero lies halfway down; y grows down the page, so a positive value is subtracted.
  const auto to_y = [&](double value) {
    return (layout.top + layout.bottom) / 2 - value / reach * (layout.bottom - layout.top) / 2;
  };

  if (plot.band > 0) {
    layout.band = {to_y(plot.band), to_y(-plot.band)};
  }
  // Counted in steps, so that no sum of them drifts past the last tick.
  const auto steps = static_cast<int>(std::lround(reach / step));
  for (int k = -steps; k <= steps; ++k) {
    layout.y_ticks.push_back({to_y(k * step), number_text(k * step), k == 0});
  }
  for (std::size_t i = 0; i < plot.x_places.size(); ++i) {
    layout.x_ticks.push_back({to_x(static_cast<double>(i)), plot.x_places[i], false});
  }
  if (plot.x_places.empty()) {
    const double x_step = tick_step(x_high - x_low);
    // Within a hundredth of a step, as the division leaves it.
    const double last = std::floor(x_high / x_step + 0.01);
    // For points from -2 to 8 the step is 5 and k runs from ceil(-0.41) to floor(1.61): ticks at 0
    // and 5.
    for (double k = std::ceil(x_low / x_step - 0.01); k <= last; ++k) {
      layout.x_ticks.push_back({to_x(k * x_step), number_text(k * x_step), false});
    }
  }
  // The legend reads in the series' order, ending at the right.
  const double legend_left = layout.right - legend_width * static_cast<double>(plot.series.size());
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    layout.legend_marks.push_back(
        {legend_left + legend_width * static_cast<double>(i) + 3, y + 6.5});
    std::vector<PagePoint>& points = layout.points.emplace_back();
    for (const auto& [px, py] : plot.series[i].points) {
      points.push_back({to_x(px), to_y(py)});
    }
  }
  return layout;
}

void draw_plot(PdfPages& pages, double x, double y, double width, const Plot& plot) {
  const PlotLayout layout = lay_out_plot(x, y, width, plot);
  cairo_t* cairo = pages.cairo();
  pages.text(x, y, width, plot.title, {9, true});
  if (layout.band) {
    set_colour(cairo, band_colour);
    cairo_rectangle(cairo, layout.left, layout.band->first, layout.right - layout.left,
                    layout.band->second - layout.band->first);
    cairo_fill(cairo);
  }
  for (const PlotTick& tick : layout.y_ticks) {
    pages.line(layout.left, tick.at, layout.right, tick.at, tick.zero ? ink : grid_colour,
               tick.zero ? 0.6 : 0.3);
    pages.text(x, tick.at - 5, left_room - 4, tick.label, {7, false, grey, Align::right});
  }
  pages.line(layout.left, layout.top, layout.left, layout.bottom, ink, 0.6);
  for (const PlotTick& tick : layout.x_ticks) {
    pages.text(tick.at - 20, layout.bottom + 3, 40, tick.label, {7, false, grey, Align::centre});
  }
  const double inner = layout.right - layout.left;
  pages.text(layout.left, layout.bottom + 14, inner, plot.x_label, {7, false, grey, Align::centre});
  pages.text(layout.left + 4, layout.top, inner - 8, plot.y_label, {7, false, grey, Align::left});

  // Set only after the grid and axis, since PdfPages::line leaves its own width behind; the rings
  // and joining lines below use this one.
  cairo_set_line_width(cairo, 0.9);
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    const PlotSeries& series = plot.series[i];
    const PagePoint mark = layout.legend_marks[i];
    pages.text(mark.x + 5, y + 2, legend_width - 8, series.label, {7, false, series.colour});
    // After the label, since PdfPages::text changes the source colour.
    set_colour(cairo, series.colour);
    draw_mark(cairo, mark, series.filled);
    const std::vector<PagePoint>& points = layout.points[i];
    // The line goes down before the marks, so that they lie over it.
    if (series.joined && points.size() > 1) {
      cairo_new_path(cairo);
      for (const PagePoint& point : points) {
        cairo_line_to(cairo, point.x, point.y);
      }
      cairo_stroke(cairo);
    }
    for (const PagePoint& point : points) {
      draw_mark(cairo, point, series.filled);
    }
  }
}

}  // namespace trimbench
