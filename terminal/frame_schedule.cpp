/*
 * Paces frames by one stored time that sent() pushes forward, and finds blink turns by comparing
 * the current phase with the one last drawn. Both advance through sent(), so it must follow each
 * frame that due() lets out.
 */
#include "terminal/frame_schedule.h"

#include <algorithm>

namespace trimbench {

bool FrameSchedule::glyphs_hidden(Clock::time_point now) const {
  return (now - epoch_) / blink_phase % 2 == 1;
}

bool FrameSchedule::due(Clock::time_point now, bool changed, bool blinking) const {
  const bool wanted = changed || (blinking && glyphs_hidden(now) != drawn_hidden_);
  return wanted && now >= allowed();
}

void FrameSchedule::sent(Clock::time_point now) {
  paced_until_ = std::max(paced_until_, now) + frame_interval;
  drawn_hidden_ = glyphs_hidden(now);
}

std::optional<FrameSchedule::Clock::time_point> FrameSchedule::next(Clock::time_point now,
                                                                    bool changed,
                                                                    bool blinking) const {
  if (changed || (blinking && glyphs_hidden(now) != drawn_hidden_)) {
    return std::max(now, allowed());
  }
  if (!blinking) {
    return std::nullopt;
  }
  // Division drops the part phase, so the turn lies strictly after now: at 510 ms, 2 + 1 phases
  // give 750 ms.
  const Clock::time_point turn = epoch_ + ((now - epoch_) / blink_phase + 1) * blink_phase;
  return std::max(turn, allowed());
}

}  // namespace trimbench
