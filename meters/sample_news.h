#pragma once

#include <cstddef>
#include <optional>

#include "meters/meter_session.h"

namespace trimbench {

// Which of a meter's samples are news to its reader: each one, except the same as the last one
// taken once the reader has taken that many of it in a row. A reader that waits for readings in
// a row to agree learns nothing from another, and is left asleep.
class SampleNews {
 public:
  explicit SampleNews(std::size_t repeats_that_wake) : repeats_that_wake_(repeats_that_wake) {}

  bool is_news(const MeterSample& sample) const;
  void taken(const MeterSample& sample);
  // The reader counts its readings in a row afresh: the same sample is news again.
  void count_again() { in_a_row_ = 0; }

 private:
  std::size_t repeats_that_wake_;
  std::optional<MeterSample> last_taken_;
  std::size_t in_a_row_ = 0;  // of last_taken_, taken since the count began
};

}  // namespace trimbench
