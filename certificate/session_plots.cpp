/*
 * Turns a session's results into plot data and draws nothing itself. Each deviation is subtracted
 * as decimals first and only then becomes a double, scaled to the axis unit. Points keep the
 * session's order, which is never sorted.
 */
#include "certificate/session_plots.h"

#include <cmath>

namespace trimbench {

Plot state_plot(const SessionRecord& session, const std::string& state) {
  Plot plot{"Deviation from target: " + printable_line(state), "", "channel", {}, 0, {}};
  PlotSeries found_points{"as found", found_colour, false, false, {}};
  PlotSeries left_points{"as left", left_colour, true, false, {}};
  for (const StateResult& result : session.states) {
    if (result.plan.state != state) {
      continue;
    }
    // A target of 4.9988 has four decimals, so digit is 0.0001 and a reading of 4.9951 plots at
    // -37.
    const double digit = std::pow(10.0, -result.plan.target.decimals);
    // Taken before the push, so it indexes this channel's label; a result without readings still
    // uses up a place.
    const auto place = static_cast<double>(plot.x_places.size());
    plot.x_places.push_back(std::to_string(result.plan.channel));
    plot.band = result.tolerance.value() / digit;
    plot.y_label = "deviation, in " + Decimal{1, result.plan.target.decimals}.text() + " " +
                   printable_line(result.plan.unit);
    if (result.as_found) {
      found_points.points.emplace_back(
          place, difference(result.as_found->reading, result.plan.target).value() / digit);
    }
    if (result.as_left) {
      left_points.points.emplace_back(
          place, difference(result.as_left->reading, result.plan.target).value() / digit);
    }
  }
  plot.series = {found_points, left_points};
  return plot;
}

std::vector<Plot> sweep_plots(const SessionRecord& session) {
  std::vector<Plot> plots;
  for (const SweepReading& reading : session.sweep) {
    const std::string title = "Channel " + std::to_string(reading.channel);
    // Only the latest plot is compared, so a channel's readings must be adjacent: channels 0, 3, 0
    // would give three plots.
    if (plots.empty() || plots.back().title != title) {
      plots.push_back({title,
                       "deviation, in m" + printable_line(reading.unit),
                       "ideal, in " + printable_line(reading.unit),
                       {},
                       0,
                       {{"reading", left_colour, true, true, {}}}});
    }
    plots.back().series[0].points.emplace_back(
        reading.nominal.value(), difference(reading.reading, reading.nominal).value() * 1000);
  }
  return plots;
}

}  // namespace trimbench
