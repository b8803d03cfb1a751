#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "console/screen.h"
#include "console/terminal_edge.h"

namespace trimbench {

// The screen on the terminal of standard output, through ncursesw: 80 x 25 at the top left,
// only changed cells sent, at most 60 frames a second and the bells of a frame as one,
// blinking drawn here since many terminals ignore blink. Glyphs go out as UTF-8 in a UTF-8
// locale, else as ASCII and the terminal's line drawing. A terminal too small shows a notice
// saying the size needed.
class CursesDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws StartRefusal when the terminal cannot be driven.
  explicit CursesDisplay(DisplayAdapter adapter);
  ~CursesDisplay();
  CursesDisplay(const CursesDisplay&) = delete;
  CursesDisplay& operator=(const CursesDisplay&) = delete;

  // Keeps the terminal's modes as they are now (the keyboard made raw) for every return to
  // the full-screen mode.
  void keep_modes();

  // Cheap when nothing changed, as it is called on every poll. True when what it shows differs
  // from what was offered last.
  bool offer(const Screen& screen, CursorShape cursor);
  // Sends a frame if one is due.
  void present(Clock::time_point now);
  // When a frame may be due next; none while nothing waits to be shown.
  std::optional<Clock::time_point> next_frame(Clock::time_point now) const;
  void bell();
  void follow_size();

  // Puts the terminal back as it was for a while; resume() takes it over again and redraws.
  void suspend();
  void resume();
  // Sends the last screen, puts the terminal back and leaves that screen visible on it.
  void finish(const Screen& screen);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trimbench
