/*
 * A ring queue: the write slot follows from first_ and count_, so clear can leave first_ where it
 * is.
 */
#include "terminal/type_ahead.h"

#include <utility>

namespace trimbench {

void TypeAhead::push(Key key) {
  keys_[(first_ + count_) % capacity] = std::move(key);
  ++count_;
}

std::optional<Key> TypeAhead::pop() {
  if (count_ == 0) {
    return std::nullopt;
  }
  Key key = std::move(keys_[first_]);
  first_ = (first_ + 1) % capacity;
  --count_;
  return key;
}

}  // namespace trimbench
