#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace trimbench {

// What a terminal's wait for input wakes on besides its keys and signals: the descriptors of a
// view's own sources, such as a bench that changes or a meter with a reading. The view adds each
// while it lives; the terminal that was given them looks at them on every such wait.
class WakeSources {
 public:
  static constexpr std::size_t most = 4;

  // Throws a Failure when the most are there already.
  void add(int descriptor);
  void remove(int descriptor);
  std::span<const int> descriptors() const { return {descriptors_.data(), count_}; }

 private:
  std::array<int, most> descriptors_{};
  std::size_t count_ = 0;
};

}  // namespace trimbench
