#pragma once

#include <chrono>
#include <optional>

namespace trimbench {

// When frames go out: at most 60 a second while the screen keeps changing, and whenever the
// blink phase of shown blinking cells turns. A blinking cell hides its glyph for a quarter
// second, twice a second. A change after a quiet spell goes out at once, even just after a
// frame (a blink's, or the one before a program's first whole screen): the pace allows one
// frame ahead of it, so that a key is answered without waiting for the next frame's turn.
class FrameSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration frame_interval = std::chrono::nanoseconds(1'000'000'000 / 60);
  static constexpr Clock::duration blink_phase = std::chrono::milliseconds(250);

  explicit FrameSchedule(Clock::time_point epoch) : epoch_(epoch), paced_until_(epoch) {}

  bool glyphs_hidden(Clock::time_point now) const;
  // Whether a frame goes out now, given whether the screen changed since the last one and
  // whether it shows blinking cells.
  bool due(Clock::time_point now, bool changed, bool blinking) const;
  void sent(Clock::time_point now);
  // The earliest time a frame may be due when nothing else changes; none while none will be.
  std::optional<Clock::time_point> next(Clock::time_point now, bool changed, bool blinking) const;

 private:
  Clock::time_point allowed() const { return paced_until_ - frame_interval; }

  Clock::time_point epoch_;
  // When the frames sent so far would have ended, sent one an interval: a frame may go out
  // from one interval before it, so the pace holds one frame in hand and no more.
  Clock::time_point paced_until_;
  bool drawn_hidden_ = false;
};

}  // namespace trimbench
