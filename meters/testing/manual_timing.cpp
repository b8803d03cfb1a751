/*
 * Simulates time for code that waits on descriptors: the clock moves only through advance, while
 * the descriptors are polled for real. An eventfd joins each poll so that moving the clock wakes
 * the wait, which then compares the new time with its deadline. The mutex guards the time and the
 * published deadline, which expire_wait uses from another thread.
 */
#include "meters/testing/manual_timing.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include <cstdint>
#include <vector>

namespace trimbench::testing {

ManualTiming::ManualTiming() : moved_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Timing::Clock::time_point ManualTiming::now() {
  const std::lock_guard lock(mutex_);
  return now_;
}

int ManualTiming::wait(std::span<pollfd> descriptors, Clock::time_point deadline) {
  std::vector<pollfd> wanted(descriptors.begin(), descriptors.end());
  wanted.push_back({moved_.get(), POLLIN, 0});
  {
    const std::lock_guard lock(mutex_);
    waiting_until_ = deadline;
  }
  waiting_changed_.notify_all();
  int ready = 0;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (now_ >= deadline) {
        break;
      }
    }
    const int polled = ::poll(wanted.data(), wanted.size(),
                              static_cast<int>(std::chrono::milliseconds(patience).count()));
    if (polled <= 0) {
      ADD_FAILURE() << "a wait of the meter client was never ended";
      break;
    }
    if ((wanted.back().revents & POLLIN) != 0) {
      // The count is drained so that the next poll does not wake again for the same move.
      std::uint64_t count = 0;
      EXPECT_EQ(::read(moved_.get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
    }
    // The clock's own descriptor is not the caller's: 2 ready with it among them gives 1. With 0
    // left, the loop goes back to check the deadline.
    ready = polled - ((wanted.back().revents & POLLIN) != 0 ? 1 : 0);
    if (ready > 0) {
      break;
    }
  }
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    descriptors[i].revents = wanted[i].revents;
  }
  const std::lock_guard lock(mutex_);
  waiting_until_.reset();
  return ready;
}

void ManualTiming::advance(Clock::duration by) {
  {
    const std::lock_guard lock(mutex_);
    now_ += by;
  }
  // Written after the time has changed, so a woken wait sees the new time.
  const std::uint64_t one = 1;
  EXPECT_EQ(::write(moved_.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

bool ManualTiming::expire_wait() {
  std::unique_lock lock(mutex_);
  if (!waiting_changed_.wait_for(lock, patience, [this] { return waiting_until_.has_value(); })) {
    return false;
  }
  const Clock::duration by = *waiting_until_ - now_;
  // advance locks the same mutex, which is not recursive, so holding it here would deadlock.
  lock.unlock();
  advance(by);
  return true;
}

}  // namespace trimbench::testing
