#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "console/key.h"

namespace trimbench {

// The keys waiting to be read, oldest first, in a ring of fixed size: a flood of keys never
// grows memory, it waits with its writer instead.
class TypeAhead {
 public:
  static constexpr std::size_t capacity = 64;

  std::size_t size() const { return count_; }
  std::size_t room() const { return capacity - count_; }
  // Only while there is room.
  void push(Key key);
  std::optional<Key> pop();
  void clear() { count_ = 0; }

 private:
  std::array<Key, capacity> keys_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace trimbench
