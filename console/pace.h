#pragma once

#include <chrono>
#include <functional>

#include "console/terminal_edge.h"

namespace trimbench {

// The bench PC's time, kept on the terminal's monotonic clock: every poll and delay lasts its
// time from the tick before it. A sleep that ends late is caught up on by the polls after it,
// which need no look at the clock; after a longer wait the pace starts afresh.
class Pace {
 public:
  using Clock = Terminal::Clock;

  static constexpr std::chrono::nanoseconds poll_time = std::chrono::milliseconds(1);
  static constexpr std::chrono::nanoseconds delay_pass_time = std::chrono::microseconds(100);

  // scale multiplies the bench PC's times; 0 keeps no pace at all.
  Pace(Terminal& terminal, double scale) : terminal_(terminal), scale_(scale) {}

  // The time has come already: a sleep that ended late has covered it.
  bool catching_up(std::chrono::nanoseconds bench_time) const {
    return scale_ > 0 && next_tick_ + scaled(bench_time) <= clock_read_;
  }

  // Lasts the bench time from the last tick, sleeping to its end unless it has come already;
  // before_sleep, when given, runs just before a sleep.
  void keep(std::chrono::nanoseconds bench_time, const std::function<void()>& before_sleep) {
    if (scale_ <= 0) {
      return;
    }
    if (catching_up(bench_time)) {
      next_tick_ += scaled(bench_time);
      return;
    }
    keep_on_the_clock(bench_time, before_sleep);
  }

  // A key waiting now answers the poll due now; the polls that catch up on the time before a
  // key came while the terminal slept late find none.
  bool keys_due() const { return next_tick_ > keys_due_after_; }

  // The pace starts from now, after a wait that is no part of it, such as a typed line.
  void restart() { next_tick_ = terminal_.now(); }

 private:
  Clock::duration scaled(std::chrono::nanoseconds bench_time) const {
    return std::chrono::duration_cast<Clock::duration>(bench_time * scale_);
  }

  void keep_on_the_clock(std::chrono::nanoseconds bench_time,
                         const std::function<void()>& before_sleep);

  Terminal& terminal_;
  double scale_;
  Clock::time_point next_tick_{};
  Clock::time_point clock_read_{};  // the terminal's clock when the pace last read it
  // Polls due by then catch up on a sleep that ended late, and find no key.
  Clock::time_point keys_due_after_ = Clock::time_point::min();
};

}  // namespace trimbench
