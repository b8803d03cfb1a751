#include "certificate/deviation_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trimbench {

namespace {

constexpr double title_room = 16;
constexpr double left_room = 44;
constexpr double bottom_room = 30;
constexpr double point_radius = 2.6;

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-9 ? 0.0 : value);
  return text;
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
  return 10 * power;
}

void draw_plot(PdfPages& pages, double x, double y, double width, const Plot& plot) {
  cairo_t* cairo = pages.cairo();
  pages.text(x, y, width, plot.title, {9, true});
  const double left = x + left_room;
  const double top = y + title_room;
  const double right = x + width - 8;
  const double bottom = y + plot_height - bottom_room;

  double reach = std::max(plot.band, 1e-12);
  double x_low = 0;
  double x_high = plot.x_places.empty() ? 0 : static_cast<double>(plot.x_places.size()) - 1;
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
  const double step = tick_step(reach * 1.1);
  reach = step * std::ceil(reach * 1.1 / step);
  if (x_high <= x_low) {
    x_high = x_low + 1;
  }
  const double x_pad = plot.x_places.empty() ? 0 : 0.5;
  const auto to_x = [&](double value) {
    return left + (value - x_low + x_pad) / (x_high - x_low + 2 * x_pad) * (right - left);
  };
  const auto to_y = [&](double value) {
    return (top + bottom) / 2 - value / reach * (bottom - top) / 2;
  };

  if (plot.band > 0) {
    cairo_set_source_rgb(cairo, 0.86, 0.93, 0.86);
    cairo_rectangle(cairo, left, to_y(plot.band), right - left, to_y(-plot.band) - to_y(plot.band));
    cairo_fill(cairo);
  }
  for (double tick = -reach; tick <= reach + step / 2; tick += step) {
    pages.line(left, to_y(tick), right, to_y(tick),
               std::abs(tick) < step / 2 ? ink : Colour{0.85, 0.85, 0.85},
               std::abs(tick) < step / 2 ? 0.6 : 0.3);
    pages.text(x, to_y(tick) - 5, left_room - 4, number_text(tick), {7, false, grey, Align::right});
  }
  pages.line(left, top, left, bottom, ink, 0.6);
  if (!plot.x_places.empty()) {
    for (std::size_t i = 0; i < plot.x_places.size(); ++i) {
      const double at = to_x(static_cast<double>(i));
      pages.text(at - 20, bottom + 3, 40, plot.x_places[i], {7, false, grey, Align::centre});
    }
  } else {
    const double x_step = tick_step(x_high - x_low);
    for (double tick = std::ceil(x_low / x_step) * x_step; tick <= x_high + x_step / 100;
         tick += x_step) {
      pages.text(to_x(tick) - 20, bottom + 3, 40, number_text(tick),
                 {7, false, grey, Align::centre});
    }
  }
  pages.text(left, bottom + 14, right - left, plot.x_label, {7, false, grey, Align::centre});
  pages.text(left + 4, top, right - left - 8, plot.y_label, {7, false, grey, Align::left});

  double legend = right;
  for (auto series = plot.series.rbegin(); series != plot.series.rend(); ++series) {
    const double label_width = 60;
    legend -= label_width;
    pages.text(legend + 8, y + 2, label_width - 8, series->label, {7, false, series->colour});
    cairo_set_source_rgb(cairo, series->colour.red, series->colour.green, series->colour.blue);
    cairo_new_path(cairo);
    cairo_arc(cairo, legend + 3, y + 6.5, point_radius, 0, 2 * M_PI);
    series->filled ? cairo_fill(cairo) : cairo_stroke(cairo);
  }
  for (const PlotSeries& series : plot.series) {
    cairo_set_source_rgb(cairo, series.colour.red, series.colour.green, series.colour.blue);
    cairo_set_line_width(cairo, 0.9);
    if (series.joined && series.points.size() > 1) {
      cairo_new_path(cairo);
      for (const auto& [px, py] : series.points) {
        cairo_line_to(cairo, to_x(px), to_y(py));
      }
      cairo_stroke(cairo);
    }
    for (const auto& [px, py] : series.points) {
      cairo_new_path(cairo);
      cairo_arc(cairo, to_x(px), to_y(py), point_radius, 0, 2 * M_PI);
      series.filled ? cairo_fill(cairo) : cairo_stroke(cairo);
    }
  }
}

}  // namespace trimbench
