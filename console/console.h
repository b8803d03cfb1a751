#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/key.h"
#include "console/number_texts.h"
#include "console/pace.h"
#include "console/program_end.h"
#include "console/screen.h"
#include "console/terminal_edge.h"
#include "text/conversions.h"
#include "text/fatal_error.h"

namespace trimbench {

struct ProgramIdentity {
  std::string_view name;  // as the error report names it, at most 8 characters
  DisplayAdapter adapter = DisplayAdapter::colour;
};

inline constexpr std::uint16_t colour_segment = 0xB800;
inline constexpr std::uint16_t monochrome_segment = 0xB000;

// The text console a program talks to: the PC text screen, the keyboard, the bell and the
// program's end. The screen model is the same in use and in tests; the terminal shows it.
class Console {
 public:
  // pace scales the real time of polls and delays; 0 means no pacing at all.
  Console(Terminal& terminal, ProgramIdentity identity, double pace = 0);

  void clear_screen();
  void move_cursor(int row, int column);
  void print_text(std::string_view text, LineEnd line_end);
  void print_number(float value, LineEnd line_end);
  void print_formatted(std::string_view tmpl, float value, LineEnd line_end);
  float input_number(std::string_view prompt);
  std::string poll_key();
  void beep();
  void select_segment(std::uint16_t segment);
  void write_cell_byte(std::uint16_t offset, std::uint8_t value);
  [[noreturn]] void end_program();

  // A counting loop of the given number of empty passes, kept at the bench PC's pace.
  void delay(int passes);

  // Called whenever the program is about to wait (before every keyboard poll, line input and
  // sleep), so that what it has done so far (a port trace) is on record while time passes.
  void set_wait_hook(std::function<void()> hook) { wait_hook_ = std::move(hook); }

  // The report of a fatal error and the close of the break report; both end with the pause,
  // the key wait and the line end.
  void report_fatal_error(const FatalError& error);
  void finish_break_report();
  // The program ends: the terminal shows the last screen and is restored.
  void finish();

  const Screen& screen() const { return screen_; }

 private:
  std::string read_line();
  void write_text(std::string_view text);
  // Out of line, so that texts of glyphs alone pay for none of its work.
  [[gnu::noinline]] void write_codes(std::string_view text);
  void before_waiting();
  void show_unless_catching_up(std::chrono::nanoseconds bench_time);
  void finish_report();

  Terminal& terminal_;
  ProgramIdentity identity_;
  Pace pace_;
  Screen screen_;
  NumberTexts number_texts_;
  std::uint16_t segment_ = 0;
  std::array<std::uint8_t, 65536> scratch_{};  // where writes to a segment not shown land
  std::function<void()> wait_hook_;
};

}  // namespace trimbench
