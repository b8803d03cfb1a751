#pragma once

#include <atomic>
#include <functional>
#include <span>

#include "meters/timing.h"

namespace trimbench::testing {

// The real clock and waits, with what a test does before each wait, and counts of the looks at
// the clock and of the waits: so a test can let a meter's reply come while its reader waits, or
// tell a reader that sleeps from one that spins.
class HookedTiming : public Timing {
 public:
  Clock::time_point now() override {
    ++looks_;
    return real_timing().now();
  }
  int wait(std::span<pollfd> descriptors, Clock::time_point deadline) override {
    ++waits_;
    if (before_wait) {
      before_wait();
    }
    return real_timing().wait(descriptors, deadline);
  }
  int looks() const { return looks_; }
  int waits() const { return waits_; }

  std::function<void()> before_wait;

 private:
  std::atomic<int> looks_ = 0;
  std::atomic<int> waits_ = 0;
};

}  // namespace trimbench::testing
