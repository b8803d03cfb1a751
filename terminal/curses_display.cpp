#include "terminal/curses_display.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "terminal/capability_output.h"
#include "terminal/cell_look.h"
#include "terminal/curses_pen.h"
#include "terminal/frame_schedule.h"
#include "terminal/key_input.h"
#include "terminal/narrow_glyphs.h"
#include "terminal/offered_screen.h"
#include "terminal/size_notice.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminfo_padding.h"
#include "text/failure.h"
#include "text/setting_text.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace trimbench {

namespace {

constexpr short curses_colours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr int blink_bit = 0x80;
constexpr int blinking_underline = 3;
constexpr int blinking_block = 1;

// A capability of the terminal, or none when it lacks it.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<const char*>(-1) || *value == '\0' ? nullptr
                                                                                          : value;
}

// The letters of the VT100 line drawing set, as the terminal library's alternate characters
// are named, in the order of LineGlyph.
constexpr std::array<char, line_glyph_kinds> alternate_letters = {' ', 'q', 'x', 'l', 'k', 'm', 'j',
                                                                  't', 'u', 'w', 'v', 'n', 'a'};

// Which line glyphs the terminal's alternate set holds: those that its acsc capability maps.
std::array<bool, line_glyph_kinds> alternate_glyphs_held(const char* acsc) {
  std::array<bool, line_glyph_kinds> held{};
  for (const char* pair = acsc; pair != nullptr && pair[0] != '\0' && pair[1] != '\0'; pair += 2) {
    for (std::size_t i = 1; i < held.size(); ++i) {
      held[i] = held[i] || alternate_letters[i] == pair[0];
    }
  }
  return held;
}

// xterm's metaSendsEscape: Alt with a key sends Esc and the key, rather than the key with its
// eighth bit set. The user's own setting is saved first and restored after.
constexpr std::string_view alt_sends_escape = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view alt_setting_restored = "\x1b[?1036r";

bool offers_alt_as_escape(std::string_view terminal_type) {
  return terminal_type.starts_with("xterm");
}

// Output of this program's own, sent after the library has sent all of its own; false when it
// cannot be written.
bool write_out(std::string_view text) noexcept {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

void send(std::string_view text) {
  if (!write_out(text)) {
    throw RunFailure(failed_call("cannot write to the terminal", errno));
  }
}

void send_capability(const char* value) {
  if (!put_capability(value)) {
    throw RunFailure(failed_call("cannot write to the terminal", errno));
  }
}

const char* terminal_type() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    throw StartRefusal("TERM is not set, so the terminal cannot be driven");
  }
  return type;
}

// The modes of the terminal as they are, put back on every way out.
void guard_terminal_modes() {
  termios modes{};
  if (tcgetattr(STDOUT_FILENO, &modes) != 0) {
    throw StartRefusal(failed_call("cannot read the terminal's modes", errno));
  }
  terminal_signals::guard_modes(STDOUT_FILENO, modes);
}

// The PC's colours as colour pairs, on a terminal that has enough of them.
Palette set_up_colours() {
  if (!has_colors() || start_color() != OK) {
    return Palette::none;
  }
  // Also keeps the library from blanking the bottom row in the default colours at the end.
  use_default_colors();
  const Palette palette = COLORS >= 16 && COLOR_PAIRS >= 128 ? Palette::sixteen
                          : COLORS >= 8 && COLOR_PAIRS >= 64 ? Palette::eight
                                                             : Palette::none;
  for (int background = 0; palette != Palette::none && background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds(palette); ++foreground) {
      const short pair = pair_of(foreground, background, palette);
      const auto colour = static_cast<short>(curses_colours[foreground % 8] + foreground / 8 * 8);
      if (pair != 0) {
        init_pair(pair, colour, curses_colours[background]);
      }
    }
  }
  return palette;
}

}  // namespace

// Everything the display holds of the terminal library and of what the terminal shows.
class CursesDisplay::Impl {
 public:
  using Clock = CursesDisplay::Clock;

  explicit Impl(DisplayAdapter adapter);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void keep_modes();

  bool offer(const Screen& screen, CursorShape cursor);
  void present(Clock::time_point now);
  std::optional<Clock::time_point> next_frame(Clock::time_point now) const;
  void bell();
  void follow_size();

  void suspend();
  void resume();
  void finish(const Screen& screen);

 private:
  enum class Mode { full_screen, suspended, left };

  void open_library(const char* type);
  void open_output();
  void leave_unseen();
  void learn_capabilities(const char* type);
  void prepare_way_out();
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

CursesDisplay::Impl::Impl(DisplayAdapter adapter) : adapter_(adapter), schedule_(Clock::now()) {
  const char* type = terminal_type();
  // The handlers come first, so that the terminal library leaves the signals to them.
  terminal_signals::install_handlers();
  guard_terminal_modes();
  utf8_ = locale_is_utf8();
  open_library(type);
  // Keys are read elsewhere: an update must never stop early for waiting input.
  typeahead(-1);
  leaveok(stdscr, TRUE);
  palette_ = set_up_colours();
  learn_capabilities(type);
  prepare_way_out();
  if (alt_as_escape_) {
    send(alt_sends_escape);
  }
  fits_ = LINES >= screen_rows && COLS >= screen_columns;
}

// The library on the terminal, as yet unseen; on a refusal it is let go again.
void CursesDisplay::Impl::open_library(const char* type) {
  open_output();
  curses_ = newterm(nullptr, output_, stdin);
  if (curses_ == nullptr) {
    leave();
    throw StartRefusal("TERM=" + printable(type) + ": unknown terminal type");
  }
  if (capability("cup") == nullptr) {
    leave();
    throw StartRefusal("TERM=" + printable(type) + ": the terminal cannot place the cursor");
  }
  try {
    leave_unseen();
  } catch (...) {
    leave();
    throw;
  }
}

void CursesDisplay::Impl::learn_capabilities(const char* type) {
  alternate_screen_ = capability("smcup") != nullptr;
  // The cursor is shaped only where the terminal tells how its own style comes back after.
  shaped_cursor_ = capability("Ss") != nullptr && capability("Se") != nullptr;
  hideable_cursor_ = capability("civis") != nullptr;
  alternate_held_ = alternate_glyphs_held(capability("acsc"));
  alt_as_escape_ = offers_alt_as_escape(type);
}

// What a signal sends on the way out, ready before anything shows.
void CursesDisplay::Impl::prepare_way_out() {
  // The shape that was there cannot be asked for in time, so the terminal's own style comes back.
  if (shaped_cursor_) {
    shape_reset_ = without_padding(capability("Se"));
  }
  // A signal handler cannot ask the terminal library to expand padding.
  for (const char* name : {"sgr0", "cnorm"}) {
    if (const char* value = capability(name)) {
      leave_sequence_ += without_padding(value);
    }
  }
  if (alt_as_escape_) {
    leave_sequence_ += alt_setting_restored;
  }
  if (const char* value = capability("rmcup")) {
    leave_sequence_ += without_padding(value);
  }
  guard_way_out();
}

CursesDisplay::Impl::~Impl() {
  leave();
}

// The library's output goes through a descriptor of its own on the terminal, so that it can be
// given a stand-in for a moment while signal handlers still write to standard output.
void CursesDisplay::Impl::open_output() {
  const int descriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) {
    throw StartRefusal(failed_call("cannot open the terminal for output", errno));
  }
  output_ = fdopen(descriptor, "w");
  if (output_ == nullptr) {
    const int error = errno;
    close(descriptor);
    throw StartRefusal(failed_call("cannot open the terminal for output", error));
  }
}

// The library sends each cursor move of an update in a write of its own until it has once been
// left and taken up again, so that a blink's frame would take two writes and a whole screen
// fifty. It is left before it has shown anything, with what it has to send by then going to
// /dev/null rather than the terminal; the first update takes it up again as after a stop, which
// sends all of that again but the alternate set's enabling.
void CursesDisplay::Impl::leave_unseen() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) {
    throw StartRefusal(failed_call("cannot open /dev/null", errno));
  }
  const int descriptor = fileno(output_);
  const bool diverted = dup2(null, descriptor) == descriptor;
  const int error = errno;
  close(null);
  if (!diverted) {
    throw StartRefusal(failed_call("cannot set up the terminal's output", error));
  }
  endwin();
  if (dup2(STDOUT_FILENO, descriptor) != descriptor) {
    throw StartRefusal(failed_call("cannot set up the terminal's output", errno));
  }
}

// Every update goes through here. The first takes the library up again after leave_unseen, with
// the alternate set enabled before, as the library does at its start.
void CursesDisplay::Impl::update() {
  if (!taken_up_) {
    taken_up_ = true;
    if (const char* value = capability("enacs")) {
      send_capability(value);
    }
  }
  doupdate();
}

void CursesDisplay::Impl::keep_modes() {
  def_prog_mode();
}

bool CursesDisplay::Impl::offer(const Screen& screen, CursorShape cursor) {
  bool differs = offered_.take(screen);
  if (cursor != cursor_) {
    cursor_ = cursor;
    differs = true;
  }
  changed_ = changed_ || differs;
  return differs;
}

void CursesDisplay::Impl::present(Clock::time_point now) {
  if (mode_ == Mode::full_screen &&
      schedule_.due(now, changed_ || bell_waiting_, blinking_ && fits_)) {
    frame(now);
  }
}

std::optional<CursesDisplay::Clock::time_point> CursesDisplay::Impl::next_frame(
    Clock::time_point now) const {
  if (mode_ != Mode::full_screen) {
    return std::nullopt;
  }
  return schedule_.next(now, changed_ || bell_waiting_, blinking_ && fits_);
}

void CursesDisplay::Impl::bell() {
  bell_waiting_ = mode_ == Mode::full_screen;
}

void CursesDisplay::Impl::follow_size() {
  winsize size{};
  if (mode_ != Mode::full_screen || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
      size.ws_row == 0) {
    return;
  }
  resizeterm(size.ws_row, size.ws_col);
  fits_ = size.ws_row >= screen_rows && size.ws_col >= screen_columns;
  // A terminal may move or drop what it showed when it is resized.
  werase(stdscr);
  clearok(curscr, TRUE);
  redraw_all_ = true;
  changed_ = true;
}

void CursesDisplay::Impl::suspend() {
  if (mode_ != Mode::full_screen) {
    return;
  }
  mode_ = Mode::suspended;
  if (!give_back()) {
    throw RunFailure(failed_call("cannot write to the terminal", errno));
  }
}

bool CursesDisplay::Impl::give_back() noexcept {
  // Until the first update the library stays left, as leave_unseen left it.
  // The cursor's style before the screen is left, as a signal leaves it.
  bool written = true;
  if (shape_changed_) {
    written = write_out(shape_reset_);
  }
  if (isendwin() == FALSE) {
    endwin();
  }
  if (alt_as_escape_) {
    written = write_out(alt_setting_restored) && written;
  }
  shape_changed_ = false;
  sent_cursor_.reset();
  bell_waiting_ = false;
  return written;
}

// Also after a stop that this program did not see coming: the terminal may have been changed
// meanwhile, so its modes are set again and every cell is sent.
void CursesDisplay::Impl::resume() {
  if (mode_ == Mode::left) {
    return;
  }
  mode_ = Mode::full_screen;
  reset_prog_mode();
  if (alt_as_escape_) {
    send(alt_sends_escape);
  }
  clearok(curscr, TRUE);
  update();
  follow_size();
  changed_ = true;
}

// The last screen stays visible whole, its blinking cells lit: drawn as it stands where the
// terminal has no alternate screen and the screen fits, else printed as text on the normal
// screen, from the top where the size notice was.
void CursesDisplay::Impl::finish(const Screen& screen) {
  if (mode_ != Mode::full_screen) {
    leave();
    return;
  }
  if (bell_waiting_) {
    beep();
  }
  const std::string text = screen_text(screen, utf8_ ? append_glyph_utf8 : append_glyph_ascii);
  if (!alternate_screen_ && fits_) {
    offer(screen, CursorShape::hidden);
    frame(Clock::now(), true);
    suspend();
    // The next output starts below what the screen shows.
    send_capability(line_below(rows_of(text)).c_str());
  } else {
    if (!alternate_screen_) {
      werase(stdscr);
      wnoutrefresh(stdscr);
      update();
    }
    suspend();
    if (!alternate_screen_) {
      send_capability(tiparm(capability("cup"), 0, 0));
    }
    send(text);
  }
  leave();
}

void CursesDisplay::Impl::frame(Clock::time_point now, bool blink_lit) {
  // The library is taken up before anything else goes out: the cursor is hidden once on the full
  // screen, as a terminal may keep its visibility with the cursor that leaving it restores.
  if (!taken_up_) {
    update();
  }
  // Guarded before it goes out, so that a signal that comes once it shows finds it guarded.
  if (changed_ && !alternate_screen_) {
    const auto rows =
        fits_
            ? rows_of(screen_text(offered_.shown(), utf8_ ? append_glyph_utf8 : append_glyph_ascii))
            : static_cast<int>(size_notice(COLS, LINES).size());
    line_below_ = without_padding(line_below(rows));
    guard_way_out();
  }
  bool touched = true;
  if (fits_) {
    const bool hidden = !blink_lit && schedule_.glyphs_hidden(now);
    touched = draw_cells(hidden);
    touched = place_cursor() || touched;
  } else {
    draw_size_message();
  }
  // A screen rewritten with what it held needs no update at all, and keeps the next frame free
  // for a real change. The bells of a frame's time go out as one.
  if (touched) {
    wnoutrefresh(stdscr);
    update();
  }
  const bool rang = bell_waiting_;
  if (rang) {
    beep();
    bell_waiting_ = false;
  }
  if (touched || rang) {
    schedule_.sent(now);
  }
  // The library knows no cursor shapes, so the shape follows its output.
  if (!shape_to_send_.empty()) {
    shape_changed_ = true;
    guard_way_out();
    send_capability(shape_to_send_.c_str());
    shape_to_send_.clear();
  }
  changed_ = false;
}

int CursesDisplay::Impl::rows_of(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The start of the line below the rows given, scrolled up into view where the terminal has no
// more rows; with its padding, which only the terminal library expands.
std::string CursesDisplay::Impl::line_below(int rows) const {
  std::string bytes = tiparm(capability("cup"), std::min(rows, LINES - 1), 0);
  if (rows >= LINES) {
    bytes += '\n';
  }
  return bytes;
}

// What a signal sends on the way out: the cursor's style first, as the ordinary way out sends
// it, and last, where no alternate screen takes the cursor back, a move to the line below what
// the terminal shows, so that the shell's next line does not land inside it.
void CursesDisplay::Impl::guard_way_out() {
  std::string bytes = shape_changed_ ? shape_reset_ : std::string();
  bytes += leave_sequence_;
  bytes += line_below_;
  if (bytes != guarded_) {
    guarded_ = std::move(bytes);
    terminal_signals::guard_leave_sequence(guarded_);
  }
}

bool CursesDisplay::Impl::draw_cells(bool hidden) {
  const auto& bytes = offered_.shown().bytes();
  blinking_ = false;
  bool touched = false;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const std::uint8_t code = bytes[i];
    const std::uint8_t attribute = bytes[i + 1];
    const bool blinks = (attribute & blink_bit) != 0;
    blinking_ = blinking_ || blinks;
    if (!redraw_all_ && code == drawn_[i] && attribute == drawn_[i + 1] &&
        !(blinks && hidden != drawn_hidden_)) {
      continue;
    }
    const CellLook look = look_of(attribute, adapter_);
    const bool glyph_shown = look.glyph_shown && !(look.blink && hidden);
    const Pen pen = pen_for(look, adapter_, palette_);
    const attr_t attributes = (pen.reverse ? A_REVERSE : A_NORMAL) |
                              (pen.bold ? A_BOLD : A_NORMAL) | (pen.dim ? A_DIM : A_NORMAL);
    const auto index = static_cast<int>(i / 2);
    const int row = index / screen_columns;
    const int column = index % screen_columns;
    if (utf8_) {
      const wchar_t text[2] = {glyph_shown ? static_cast<wchar_t>(glyph_of(code)) : L' ', L'\0'};
      cchar_t cell{};
      setcchar(&cell, text, attributes, pen.pair, nullptr);
      mvwadd_wch(stdscr, row, column, &cell);
    } else {
      const NarrowGlyph glyph = narrow_glyph(code);
      const auto line = static_cast<std::size_t>(glyph.line);
      // A line glyph the terminal lacks would come out as the library's own stand-in.
      const chtype character = !glyph_shown ? chtype{' '}
                               : glyph.line != LineGlyph::none && alternate_held_[line]
                                   ? NCURSES_ACS(alternate_letters[line])
                                   : static_cast<chtype>(glyph.ascii);
      mvwaddch(stdscr, row, column,
               character | attributes | static_cast<chtype>(COLOR_PAIR(pen.pair)));
    }
    touched = true;
  }
  drawn_ = bytes;
  drawn_hidden_ = hidden;
  redraw_all_ = false;
  return touched;
}

void CursesDisplay::Impl::draw_size_message() {
  werase(stdscr);
  const std::vector<std::string> lines = size_notice(COLS, LINES);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    mvwaddnstr(stdscr, static_cast<int>(row), 0, lines[row].c_str(), COLS);
  }
  redraw_all_ = true;
  if (sent_cursor_ != CursorShape::hidden) {
    curs_set(0);
    leaveok(stdscr, hideable_cursor_ ? TRUE : FALSE);
    sent_cursor_ = CursorShape::hidden;
  }
  if (!hideable_cursor_) {
    wmove(stdscr, LINES - 1, COLS - 1);
  }
}

bool CursesDisplay::Impl::place_cursor() {
  bool moved = false;
  const bool shown = cursor_ != CursorShape::hidden;
  if (shown || !hideable_cursor_) {
    // The pending-wrap column shows the cursor in column 80. A cursor that cannot be hidden
    // waits in the last cell, away from the marks it would stand beside.
    const Screen& screen = offered_.shown();
    const int row = shown ? screen.row() - 1 : screen_rows - 1;
    const int column = shown ? std::min(screen.column(), screen_columns) - 1 : screen_columns - 1;
    moved = row != getcury(stdscr) || column != getcurx(stdscr);
    wmove(stdscr, row, column);
  }
  if (sent_cursor_ == cursor_) {
    return moved;
  }
  sent_cursor_ = cursor_;
  leaveok(stdscr, !shown && hideable_cursor_ ? TRUE : FALSE);
  if (cursor_ == CursorShape::hidden) {
    curs_set(0);
    return true;
  }
  const bool block = cursor_ == CursorShape::block;
  curs_set(block ? 2 : 1);
  if (shaped_cursor_) {
    shape_to_send_ = tiparm(capability("Ss"), block ? blinking_block : blinking_underline);
  }
  return true;
}

// On the way out of a failure that is told already, or of a start that did not come about, so a
// write that fails here goes untold.
void CursesDisplay::Impl::leave() {
  if (mode_ == Mode::full_screen) {
    give_back();
  }
  mode_ = Mode::left;
  if (curses_ != nullptr) {
    delscreen(curses_);
    curses_ = nullptr;
  }
  if (output_ != nullptr) {
    std::fclose(output_);
    output_ = nullptr;
  }
}

CursesDisplay::CursesDisplay(DisplayAdapter adapter) : impl_(std::make_unique<Impl>(adapter)) {}

CursesDisplay::~CursesDisplay() = default;

void CursesDisplay::keep_modes() {
  impl_->keep_modes();
}

bool CursesDisplay::offer(const Screen& screen, CursorShape cursor) {
  return impl_->offer(screen, cursor);
}

void CursesDisplay::present(Clock::time_point now) {
  impl_->present(now);
}

std::optional<CursesDisplay::Clock::time_point> CursesDisplay::next_frame(
    Clock::time_point now) const {
  return impl_->next_frame(now);
}

void CursesDisplay::bell() {
  impl_->bell();
}

void CursesDisplay::follow_size() {
  impl_->follow_size();
}

void CursesDisplay::suspend() {
  impl_->suspend();
}

void CursesDisplay::resume() {
  impl_->resume();
}

void CursesDisplay::finish(const Screen& screen) {
  impl_->finish(screen);
}

}  // namespace trimbench
