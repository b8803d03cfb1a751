#include "console/pace.h"

#include <algorithm>

namespace trimbench {

namespace {

// A sleep may end a quarter second late (terminal_edge.h), and the polls meanwhile catch up.
// After a longer wait (a typed line, a stop) the pace starts afresh instead.
constexpr auto catch_up_limit = std::chrono::milliseconds(500);

}  // namespace

void Pace::keep_on_the_clock(std::chrono::nanoseconds bench_time,
                             const std::function<void()>& before_sleep) {
  const auto now = terminal_.now();
  clock_read_ = now;
  if (next_tick_ + catch_up_limit < now) {
    next_tick_ = now;
  }
  next_tick_ += scaled(bench_time);
  if (next_tick_ <= now) {
    return;
  }
  if (before_sleep) {
    before_sleep();
  }
  // A key that had come before the sleep is due now, however late the sleep ends, so a key
  // file or a paste drives one poll a key on a slow machine too; the time lost is not caught
  // up, so that what the key starts lasts its time.
  const bool key_came_before = terminal_.key_waiting();
  terminal_.wait_until(next_tick_);
  if (key_came_before) {
    next_tick_ = std::max(next_tick_, terminal_.now());
  } else {
    keys_due_after_ = terminal_.now() - scaled(poll_time);
  }
}

}  // namespace trimbench
