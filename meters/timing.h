#pragma once

#include <poll.h>

#include <chrono>
#include <span>

namespace trimbench {

// The clock and the waits of the meter client, so that a test can make a meter's time limit
// and its reconnecting pace come due without waiting for them.
class Timing {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Timing() = default;
  virtual Clock::time_point now() = 0;
  // Waits until one of the descriptors has what it asks for, or until the deadline; gives the
  // number of them that have, 0 at the deadline. Throws MeterError when poll fails.
  virtual int wait(std::span<pollfd> descriptors, Clock::time_point deadline) = 0;
};

// The steady clock and poll.
Timing& real_timing();

}  // namespace trimbench
