/*
 * Keeps the descriptors packed at the front of a fixed array, in the order added, so the first
 * count_ entries are the whole set.
 */
#include "terminal/wake_sources.h"

#include <algorithm>
#include <string>

#include "text/failure.h"

namespace trimbench {

void WakeSources::add(int descriptor) {
  if (count_ == most) {
    throw Failure("cannot wait on more than " + std::to_string(most) + " sources at once");
  }
  descriptors_[count_++] = descriptor;
}

// Drops every copy of the descriptor; one never added changes nothing.
void WakeSources::remove(int descriptor) {
  const auto end = descriptors_.begin() + static_cast<std::ptrdiff_t>(count_);
  count_ = static_cast<std::size_t>(std::remove(descriptors_.begin(), end, descriptor) -
                                    descriptors_.begin());
}

}  // namespace trimbench
