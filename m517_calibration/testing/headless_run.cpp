/*
 * Runs the calibration program on a scripted terminal and turns what was recorded into text that
 * tests can compare. The terminal notes the stack frame of each poll, the screens shown with a
 * visible cursor, and the position of each bell among the port accesses. The text functions only
 * read these records, so they are called after run has returned.
 */
#include "m517_calibration/testing/headless_run.h"

#include "console/fatal_error.h"
#include "console/glyphs.h"
#include "m517_calibration/m517trim.h"

namespace trimbench::m517::testing {

namespace {

void append_write(std::string& text, const PortAccess& access) {
  if (!text.empty()) {
    text += ' ';
  }
  text += std::to_string(access.port) + "=" + std::to_string(access.value);
}

}  // namespace

std::optional<Key> BenchTerminal::read_key() {
  // The address of this call's own frame: polls made from the same call depth give the same value,
  // and a deeper one gives another.
  poll_frames.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  return ScriptedTerminal::read_key();
}

void BenchTerminal::show(const Screen& screen, CursorShape cursor) {
  // A visible cursor marks a screen that waits for line input, so these are the prompts.
  if (cursor != CursorShape::hidden) {
    prompt_screens.push_back(screen);
  }
  ScriptedTerminal::show(screen, cursor);
}

void BenchTerminal::bell() {
  // The number of accesses so far is the bell's place: a bell after the first access is stored as
  // 1, which events_text puts before the access with index 1.
  bells_at.push_back(bus_.accesses().size());
  ScriptedTerminal::bell();
}

void HeadlessRun::run() {
  try {
    run_m517trim(console, io);
  } catch (const ProgramEnd&) {
  }
}

// Reads are left out. An empty filter lets every port through.
std::string writes_text(const std::vector<PortAccess>& accesses, const PortFilter& filter) {
  std::string text;
  for (const PortAccess& access : accesses) {
    if (access.direction == 'w' && (!filter || filter(access.port))) {
      append_write(text, access);
    }
  }
  return text;
}

std::string events_text(const HeadlessRun& run, const PortFilter& filter) {
  const std::vector<PortAccess>& accesses = run.bus.accesses();
  const std::vector<std::size_t>& bells = run.terminal.bells_at;
  std::string text;
  auto bell = bells.begin();
  // Goes one past the last access, so that bells rung after it are still shown. All accesses are
  // counted, shown or not, because the bell positions count them all. The positions never fall, so
  // one pass over the bells is enough: writes to 748 and 749 with a bell between give "748=255
  // beep 749=255".
  for (std::size_t i = 0; i <= accesses.size(); ++i) {
    for (; bell != bells.end() && *bell == i; ++bell) {
      text += text.empty() ? "beep" : " beep";
    }
    if (i < accesses.size() && accesses[i].direction == 'w' && filter(accesses[i].port)) {
      append_write(text, accesses[i]);
    }
  }
  return text;
}

bool code_or_select_port(std::uint16_t port) {
  return port == 672 || port == 673 || (port >= 704 && port <= 715);
}

// Each channel has two ports, high part first, and one select bit. Channel 2 with code 2048 gives
// "708=8 709=0 672=4 673=0"; on the current loop the bit goes to 673 and the zero to 672.
std::string code_and_select(int channel, int code, bool current_loop) {
  const int port = 704 + 2 * channel;
  const std::string bit = std::to_string(1 << channel);
  return std::to_string(port) + "=" + std::to_string(code / 256) + " " + std::to_string(port + 1) +
         "=" + std::to_string(code % 256) + " " +
         (current_loop ? "673=" + bit + " 672=0" : "672=" + bit + " 673=0");
}

std::string row_text(const Screen& screen, int row) {
  std::string text;
  int last = screen_columns;
  // Drops the blanks at the end, so expected rows need no padding; a blank row gives an empty
  // text.
  while (last > 0 && screen.character_at(row, last) == ' ') {
    --last;
  }
  for (int column = 1; column <= last; ++column) {
    append_utf8(text, glyph_of(screen.character_at(row, column)));
  }
  return text;
}

// Every row ends in a line break, the last one too, so goldens have to end in one as well.
std::string full_screen_text(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= screen_rows; ++row) {
    text += row_text(screen, row);
    text += '\n';
  }
  return text;
}

}  // namespace trimbench::m517::testing
