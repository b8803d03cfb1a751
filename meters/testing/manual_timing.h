#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "meters/timing.h"
#include "ports/descriptor.h"

namespace trimbench::testing {

// A clock that stands until the test moves it. A wait ends as soon as a descriptor has what it
// asks for, as poll's does; its deadline comes only when the clock is moved to it.
class ManualTiming : public Timing {
 public:
  // How long a wait that nothing ends may take in real time before the test is failed.
  static constexpr std::chrono::seconds patience{20};

  ManualTiming();

  Clock::time_point now() override;
  int wait(std::span<pollfd> descriptors, Clock::time_point deadline) override;

  void advance(Clock::duration by);
  // Once a wait is under way (within patience), moves the clock to its deadline; false when none
  // began.
  bool expire_wait();

 private:
  std::mutex mutex_;
  std::condition_variable waiting_changed_;
  Clock::time_point now_{std::chrono::hours(1)};
  std::optional<Clock::time_point> waiting_until_;
  Descriptor moved_;  // readable once the clock has moved
};

}  // namespace trimbench::testing
