#include "console/console.h"

#include <algorithm>
#include <cstdio>

#include "console/line_editor.h"
#include "console/line_input.h"
#include "console/number_input.h"

namespace trimbench {

namespace {

using namespace std::chrono_literals;

constexpr auto report_pause = 200ms;
constexpr std::size_t report_name_width = 8;

std::uint32_t linear_address(std::uint16_t segment, std::uint16_t offset) {
  return (std::uint32_t{segment} << 4) + offset;
}

// A stable number for the program's name, the first group of a report's address.
std::uint16_t program_number(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

std::string hex_group(std::uint16_t value) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", unsigned{value});
  return text;
}

}  // namespace

Console::Console(Terminal& terminal, ProgramIdentity identity, double pace)
    : terminal_(terminal), identity_(identity), pace_(terminal, pace) {}

void Console::clear_screen() {
  screen_.clear();
}

void Console::move_cursor(int row, int column) {
  if (row < 1 || row > screen_rows || column < 1 || column > screen_columns) {
    throw FatalError{illegal_function_call, Operation::move_cursor};
  }
  screen_.set_cursor(row, column);
}

void Console::print_text(std::string_view text, LineEnd line_end) {
  screen_.make_room(text.size());
  write_text(text);
  if (line_end == LineEnd::yes) {
    screen_.line_end();
  }
}

void Console::print_number(float value, LineEnd line_end) {
  print_text(number_texts_.item(value), line_end);
}

void Console::print_formatted(std::string_view tmpl, float value, LineEnd line_end) {
  write_text(number_texts_.formatted(tmpl, value));
  if (line_end == LineEnd::yes) {
    screen_.line_end();
  }
}

float Console::input_number(std::string_view prompt) {
  for (;;) {
    write_text(prompt);
    write_text("? ");
    if (screen_.column() == pending_wrap_column) {
      screen_.line_end();
    }
    const std::string line = read_line();
    screen_.line_end();
    const TypedNumber typed = read_typed_number(line);
    if (typed.status == TypedNumber::Status::number) {
      return typed.value;
    }
    screen_.line_end();
    if (typed.status == TypedNumber::Status::too_large) {
      write_text(overflow);
      screen_.line_end();
    }
    write_text("Redo from start");
    screen_.line_end();
  }
}

std::string Console::read_line() {
  before_waiting();
  LineEditor editor;
  LineInput line(screen_);
  for (;;) {
    line.draw(editor);
    terminal_.show(screen_, editor.insert_mode() ? CursorShape::block : CursorShape::underline);
    const std::optional<Key> key = terminal_.wait_key();
    if (!key) {
      throw ProgramEnd{};
    }
    switch (editor.press(*key)) {
      case LineEditor::Outcome::editing:
        break;
      case LineEditor::Outcome::refused:
        terminal_.bell();
        break;
      case LineEditor::Outcome::accepted:
        line.place_cursor(editor.text().size());
        terminal_.show(screen_, CursorShape::hidden);
        pace_.restart();
        return editor.text();
      case LineEditor::Outcome::broken:
        line.place_cursor(editor.text().size());
        terminal_.discard_typeahead();
        write_text("*Break*");
        throw ProgramBreak{};
    }
  }
}

std::string Console::poll_key() {
  before_waiting();
  // What the program has drawn goes out before the poll's sleep, not after it.
  show_unless_catching_up(Pace::poll_time);
  pace_.keep(Pace::poll_time, wait_hook_);
  // A key that came while the terminal slept late is the answer to the poll due when it came:
  // the polls due before that find none, so a hold or a delay it starts lasts its time.
  if (pace_.keys_due()) {
    while (std::optional<Key> key = terminal_.read_key()) {
      if (!key->is_break) {
        return std::move(key->text);
      }
    }
  }
  if (terminal_.input_ended()) {
    throw ProgramEnd{};
  }
  return {};
}

void Console::beep() {
  terminal_.show(screen_, CursorShape::hidden);
  terminal_.bell();
}

void Console::select_segment(std::uint16_t segment) {
  segment_ = segment;
}

void Console::write_cell_byte(std::uint16_t offset, std::uint8_t value) {
  const std::uint16_t shown =
      identity_.adapter == DisplayAdapter::colour ? colour_segment : monochrome_segment;
  const std::uint32_t address = linear_address(segment_, offset);
  const std::uint32_t screen_start = linear_address(shown, 0);
  if (address >= screen_start && address < screen_start + screen_bytes) {
    screen_.set_byte(static_cast<int>(address - screen_start), value);
  } else {
    scratch_[address & 0xFFFF] = value;
  }
}

void Console::end_program() {
  throw ProgramEnd{};
}

void Console::delay(int passes) {
  show_unless_catching_up(passes * Pace::delay_pass_time);
  pace_.keep(passes * Pace::delay_pass_time, wait_hook_);
}

void Console::report_fatal_error(const FatalError& error) {
  std::string name(identity_.name);
  name.resize(std::max(name.size(), report_name_width), ' ');
  screen_.line_end();
  write_text(error.message);
  write_text(" in module " + name + " at address " + hex_group(program_number(identity_.name)) +
             ":" + hex_group(static_cast<std::uint16_t>(error.operation)));
  screen_.line_end();
  finish_report();
}

void Console::finish_break_report() {
  finish_report();
}

void Console::finish() {
  terminal_.finish(screen_);
}

void Console::finish_report() {
  if (terminal_.is_interactive()) {
    screen_.line_end();
    terminal_.show(screen_, CursorShape::hidden);
    pace_.keep(report_pause, wait_hook_);
    // Keys typed before the prompt shows are no answer to it; a key typed once it shows is.
    terminal_.discard_typeahead();
    write_text("Hit any key to return to system");
    terminal_.show(screen_, CursorShape::hidden);
    terminal_.wait_key();
  }
  screen_.line_end();
}

void Console::write_text(std::string_view text) {
  // Most texts are glyphs alone.
  const std::size_t glyphs = screen_.write_glyphs(text);
  if (glyphs < text.size()) {
    write_codes(text.substr(glyphs));
  }
}

void Console::write_codes(std::string_view text) {
  while (!text.empty()) {
    text.remove_prefix(screen_.write_glyphs(text));
    if (text.empty()) {
      return;
    }
    const auto code = static_cast<std::uint8_t>(text.front());
    screen_.write_char(code);
    if (code == 7) {
      beep();
    }
    text.remove_prefix(1);
  }
}

void Console::before_waiting() {
  if (wait_hook_) {
    wait_hook_();
  }
}

// The polls and delays that catch up on a sleep that ended late are past already: the terminal is
// shown what they draw once they are all done, before the next sleep.
void Console::show_unless_catching_up(std::chrono::nanoseconds bench_time) {
  if (!pace_.catching_up(bench_time)) {
    terminal_.show(screen_, CursorShape::hidden);
  }
}

}  // namespace trimbench
