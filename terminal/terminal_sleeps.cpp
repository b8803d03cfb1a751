/*
 * Both waits loop alike: serve signals and frames, check whether the wait is over, then sleep
 * until its end or an earlier frame.
 */
#include "terminal/terminal_sleeps.h"

#include <algorithm>

#include "terminal/paced_sleep.h"

namespace trimbench {

void TerminalSleeps::sleep_until(Clock::time_point deadline) {
  const auto first = parts_.time();
  // A key ends a gathered sleep, never the wait asked for, so a poll takes it at once.
  auto late = paced_wake({first, deadline, changed_since_sleep_, parts_.frame_due(first),
                          parts_.key_held() || parts_.asked_to_end()});
  // A deadline already past leaves the mark for the next call.
  if (first < deadline) {
    changed_since_sleep_ = false;
  }
  for (;;) {
    const auto now = parts_.time();
    parts_.serve(now);
    if (now >= late) {
      return;
    }
    const std::optional<Clock::time_point> frame = parts_.frame_due(now);
    if (parts_.sleep(frame ? std::min(*frame, late) : late, now, false) || parts_.asked_to_end()) {
      // With the deadline at 1 ms and a key at 20 ms, the next turn returns at 20 ms; a deadline
      // still ahead is slept out.
      late = deadline;
    }
  }
}

void TerminalSleeps::wait_for_input(Clock::time_point deadline) {
  for (;;) {
    const auto now = parts_.time();
    parts_.serve(now);
    if (now >= deadline || parts_.key_arrived() || parts_.asked_to_end()) {
      return;
    }
    const std::optional<Clock::time_point> frame = parts_.frame_due(now);
    // True may mean a source's news, which key_arrived() does not tell.
    if (parts_.sleep(frame ? std::min(*frame, deadline) : deadline, now, true)) {
      return;
    }
  }
}

}  // namespace trimbench
