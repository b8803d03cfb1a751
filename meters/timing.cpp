/*
 * Supplies the system clock and poll behind the Timing interface, as one shared object. A wait
 * returns the number of ready descriptors, or 0 at the deadline.
 */
#include "meters/timing.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "meters/meter_error.h"

namespace trimbench {

namespace {

class RealTiming : public Timing {
 public:
  Clock::time_point now() override { return Clock::now(); }

  int wait(std::span<pollfd> descriptors, Clock::time_point deadline) override {
    for (;;) {
      // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on a timeout of 0. A past
      // deadline is raised to 0, since poll takes a negative timeout as endless.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      const int timeout =
          static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
      const int ready = ::poll(descriptors.data(), descriptors.size(), timeout);
      if (ready >= 0) {
        return ready;
      }
      // After a signal the loop works out the remaining time afresh.
      if (errno != EINTR) {
        throw MeterError(std::string("cannot wait for the meter: ") + std::strerror(errno));
      }
    }
  }
};

}  // namespace

Timing& real_timing() {
  static RealTiming timing;
  return timing;
}

}  // namespace trimbench
