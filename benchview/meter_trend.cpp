/*
 * Keeps a fixed ring of optional readings and draws it as a small text graph. add writes at next_,
 * which is also where the oldest sample lies, so drawn starts there and goes round once. lowest
 * and highest skip the gaps and give drawn its scale; without a single reading the lines come back
 * blank.
 */
#include "benchview/meter_trend.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace trimbench {

namespace {

constexpr char upper_half = '\xDF';
constexpr char lower_half = '\xDC';
constexpr int half_block_rows = 3;
// Low to high, each a whole cell.
constexpr char plain_marks[] = {'_', '-', '\''};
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

std::vector<std::string> MeterTrend::drawn(BlockGlyphs blocks) const {
  const bool halves = blocks == BlockGlyphs::halves;
  std::vector<std::string> lines(halves ? half_block_rows : 1, std::string(samples, ' '));
  // With half blocks, half-rows from the bottom: two in each text row.
  const int levels = halves ? 2 * half_block_rows : static_cast<int>(std::size(plain_marks));
  const auto low = lowest();
  const auto high = highest();
  if (!low || !high) {
    return lines;
  }
  const double span = *high - *low;
  for (std::size_t i = 0; i < samples; ++i) {
    // Until the ring has filled, its empty slots come first, so the graph grows in from the right.
    const auto& sample = samples_[(next_ + i) % samples];
    if (!sample) {
      continue;
    }
    // The flat case also keeps a zero span out of the division. In half blocks, lowest 1, highest
    // 2 and a sample of 1.5 give 0.5 * 5 = 2.5, rounded to level 3.
    const int level = span < flat_span
                          ? levels / 2
                          : static_cast<int>(std::lround((*sample - *low) / span * (levels - 1)));
    if (!halves) {
      lines[0][i] = plain_marks[level];
      continue;
    }
    // Row 0 is the top, so levels count back from the last row: level 3 lands in row 1, and being
    // odd takes the upper half.
    const auto row = static_cast<std::size_t>(half_block_rows - 1 - level / 2);
    lines[row][i] = level % 2 == 1 ? upper_half : lower_half;
  }
  return lines;
}

}  // namespace trimbench
