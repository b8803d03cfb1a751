#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "console/screen.h"
#include "console/terminal_edge.h"
#include "terminal/curses_pen.h"
#include "terminal/frame_schedule.h"
#include "terminal/narrow_glyphs.h"
#include "terminal/offered_screen.h"

struct screen;  // the terminal library's own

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
  enum class Mode { full_screen, suspended, left };

  void open_output();
  void leave_unseen();
  void update();
  void frame(Clock::time_point now, bool blink_lit = false);
  // Ends the full-screen mode; false when a write of this program's own failed.
  bool give_back() noexcept;
  bool draw_cells(bool hidden);
  void draw_size_message();
  bool place_cursor();
  void leave();
  static int rows_of(const std::string& text);
  std::string line_below(int rows) const;
  void guard_way_out();

  DisplayAdapter adapter_;
  std::FILE* output_ = nullptr;  // the library's own, on the terminal
  ::screen* curses_ = nullptr;
  Palette palette_ = Palette::none;
  bool alternate_screen_ = false;
  bool shaped_cursor_ = false;  // the terminal can be told the cursor's shape
  bool hideable_cursor_ = false;
  bool alt_as_escape_ = false;  // Alt is made to send Esc first while the program runs
  bool utf8_ = false;           // glyphs go out as UTF-8, else as ASCII and line drawing
  std::array<bool, line_glyph_kinds> alternate_held_{};  // by LineGlyph: the terminal draws it
  Mode mode_ = Mode::full_screen;
  bool taken_up_ = false;  // by an update since leave_unseen

  // What the program last offered, and whether a frame has yet to show it.
  FrameSchedule schedule_;
  OfferedScreen offered_;
  CursorShape cursor_ = CursorShape::hidden;
  bool changed_ = true;
  bool blinking_ = false;
  bool bell_waiting_ = false;

  // What the terminal shows, so that a frame sends only what differs.
  std::array<std::uint8_t, screen_bytes> drawn_{};
  bool drawn_hidden_ = false;
  bool redraw_all_ = true;
  bool fits_ = false;
  std::optional<CursorShape> sent_cursor_;
  std::string shape_to_send_;
  bool shape_changed_ = false;  // the terminal's default shape is to come back
  // What a signal sends to leave, besides the terminal's own style once the shape has changed
  // and the move below what the terminal shows, and all that as it was last guarded.
  std::string leave_sequence_;
  std::string shape_reset_;
  std::string line_below_;
  std::string guarded_;
};

}  // namespace trimbench
