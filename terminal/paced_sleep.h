#pragma once

#include <chrono>
#include <optional>

namespace trimbench {

// When a sleep the console asks for ends. Waits shorter than 5 ms, a poll's above all, come
// together in one sleep: of 5 ms while the screen changes, so that a program that is drawing
// gets on with it, and while it stands still, as it does while the operator turns a trimmer, up
// to the next frame, which is the next blink edge, and a quarter second at most. The console's
// pace runs on fixed ticks, so the polls meanwhile run when it wakes, in order. Longer waits,
// and any wait while a key is already waiting, last as asked.
struct SleepAsked {
  using Clock = std::chrono::steady_clock;

  Clock::time_point now;
  Clock::time_point deadline;
  bool screen_changed;  // since the last sleep
  std::optional<Clock::time_point> next_frame;
  bool key_waiting;
};

inline constexpr std::chrono::milliseconds gathered_below{5};
inline constexpr std::chrono::milliseconds gathered_while_changing{5};
inline constexpr std::chrono::milliseconds longest_gathered_sleep{250};

SleepAsked::Clock::time_point paced_wake(const SleepAsked& asked);

}  // namespace trimbench
