/*
 * Counts equal samples taken in a row; before the first, the empty last_taken_ differs from every
 * sample.
 */
#include "meters/sample_news.h"

namespace trimbench {

bool SampleNews::is_news(const MeterSample& sample) const {
  return sample != last_taken_ || in_a_row_ < repeats_that_wake_;
}

void SampleNews::taken(const MeterSample& sample) {
  in_a_row_ = sample == last_taken_ ? in_a_row_ + 1 : 1;
  last_taken_ = sample;
}

}  // namespace trimbench
