#pragma once

#include <chrono>
#include <optional>

namespace trimbench {

// What the terminal's sleeps wait on: its clock, its keys and the frames of its display. The
// real terminal's are the steady clock, the key input and the curses display; a test's are its
// own, on a clock of its own.
class SleepParts {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~SleepParts() = default;
  virtual Clock::time_point time() = 0;
  // Acts on the signals noted since last time, then sends a frame if one is due.
  virtual void serve(Clock::time_point now) = 0;
  // When a frame may be due next; none while nothing waits to be shown.
  virtual std::optional<Clock::time_point> frame_due(Clock::time_point now) = 0;
  // A key has been read and waits to be taken.
  virtual bool key_held() = 0;
  // Reads what has come first, then tells whether a key waits.
  virtual bool key_arrived() = 0;
  // A signal has asked the program to end, which it does at its next poll or wait for a key.
  virtual bool asked_to_end() = 0;
  // Sleeps until a byte comes, a noted signal wakes it, the view's own sources have news if they
  // are to wake it, or the time. True when a key may have come, or a source has news.
  virtual bool sleep(Clock::time_point until, Clock::time_point now, bool wake_sources) = 0;
};

// The terminal's sleeps, with the frames sent meanwhile as they come due.
class TerminalSleeps {
 public:
  using Clock = SleepParts::Clock;

  explicit TerminalSleeps(SleepParts& parts) : parts_(parts) {}

  // What the display shows has changed since the last sleep.
  void screen_changed() { changed_since_sleep_ = true; }
  // The console's sleep until its next tick: a wait shorter than 5 ms is gathered (paced_wake)
  // into one of 5 ms while the screen changes, else to the next frame, which a key or a request
  // to end cuts short.
  void sleep_until(Clock::time_point deadline);
  // Until the time, a key, news from the view's own sources, or a request to end.
  void wait_for_input(Clock::time_point deadline);

 private:
  SleepParts& parts_;
  bool changed_since_sleep_ = true;
};

}  // namespace trimbench
