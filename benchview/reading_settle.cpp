/*
 * Keeps the latest readings in a ring and gives the newest once a full ring agrees.
 */
#include "benchview/reading_settle.h"

#include <algorithm>

namespace trimbench {

void ReadingSettle::add(Digits reading) {
  last_[next_] = reading;
  next_ = (next_ + 1) % last_.size();
  count_ = std::min(count_ + 1, last_.size());
}

std::optional<Digits> ReadingSettle::settled() const {
  if (count_ < last_.size()) {
    return std::nullopt;
  }
  const auto [lowest, highest] = std::minmax_element(last_.begin(), last_.end());
  if (*highest - *lowest > agreement) {
    return std::nullopt;
  }
  // Adding the size before subtracting 1 makes next_ 0 give slot 2.
  return last_[(next_ + last_.size() - 1) % last_.size()];
}

}  // namespace trimbench
