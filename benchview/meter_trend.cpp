#include "benchview/meter_trend.h"

#include <algorithm>
#include <cmath>

namespace trimbench {

namespace {

constexpr char upper_half = '\xDF';
constexpr char lower_half = '\xDC';
// Half-rows from the bottom: two in each text row.
constexpr int levels = 2 * MeterTrend::rows;
// Readings closer than the meter's last digit draw a level line in the middle.
constexpr double flat_span = 1e-4;

}  // namespace

void MeterTrend::add(std::optional<double> reading) {
  samples_[next_] = reading;
  next_ = (next_ + 1) % samples;
}

std::optional<double> MeterTrend::lowest() const {
  std::optional<double> low;
  for (const auto& sample : samples_) {
    if (sample && (!low || *sample < *low)) {
      low = sample;
    }
  }
  return low;
}

std::optional<double> MeterTrend::highest() const {
  std::optional<double> high;
  for (const auto& sample : samples_) {
    if (sample && (!high || *sample > *high)) {
      high = sample;
    }
  }
  return high;
}

std::array<std::string, MeterTrend::rows> MeterTrend::drawn() const {
  std::array<std::string, rows> lines;
  lines.fill(std::string(samples, ' '));
  const auto low = lowest();
  const auto high = highest();
  if (!low || !high) {
    return lines;
  }
  const double span = *high - *low;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto& sample = samples_[(next_ + i) % samples];
    if (!sample) {
      continue;
    }
    const int level = span < flat_span
                          ? levels / 2
                          : static_cast<int>(std::lround((*sample - *low) / span * (levels - 1)));
    const auto row = static_cast<std::size_t>(rows - 1 - level / 2);
    lines[row][i] = level % 2 == 1 ? upper_half : lower_half;
  }
  return lines;
}

}  // namespace trimbench
