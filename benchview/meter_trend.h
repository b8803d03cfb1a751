#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "benchview/block_glyphs.h"

namespace trimbench {

// A meter's last minute: one sample every two seconds, none where the meter showed no reading.
class MeterTrend {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t samples = 30;
  static constexpr Clock::duration sample_interval = std::chrono::seconds(2);

  void add(std::optional<double> reading);

  // The samples drawn oldest first, one column each, scaled between the lowest and highest
  // reading; blank where there was none. In code page 437 half blocks over three rows, six
  // levels; in whole cells, plain marks on one row: '_', '-' and '\'', low to high.
  std::vector<std::string> drawn(BlockGlyphs blocks) const;
  std::optional<double> lowest() const;
  std::optional<double> highest() const;

 private:
  std::array<std::optional<double>, samples> samples_{};
  std::size_t next_ = 0;  // the oldest sample, overwritten next
};

}  // namespace trimbench
