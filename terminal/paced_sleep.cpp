/*
 * Picks when a sleep ends from the given facts alone, never earlier than the deadline.
 */
#include "terminal/paced_sleep.h"

#include <algorithm>

namespace trimbench {

SleepAsked::Clock::time_point paced_wake(const SleepAsked& asked) {
  if (asked.deadline <= asked.now || asked.key_waiting ||
      asked.deadline - asked.now >= gathered_below) {
    return asked.deadline;
  }
  if (asked.screen_changed) {
    return std::max(asked.deadline, asked.now + gathered_while_changing);
  }
  auto wake = asked.now + longest_gathered_sleep;
  if (asked.next_frame) {
    wake = std::min(wake, *asked.next_frame);
  }
  // A frame due in 1 ms must not cut a 3 ms wait short: this gives 3 ms.
  return std::max(asked.deadline, wake);
}

}  // namespace trimbench
