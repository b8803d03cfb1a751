/*
 * Paces a test-all sequence: one function holds a step for a fixed number of keyboard polls, the
 * other stops for the operator's Enter. The prompt's highlight goes to screen memory, so the
 * console must already have the adapter's segment selected.
 */
#include "calibration/test_all.h"

#include <cstdint>

#include "calibration/key_table.h"

namespace trimbench {

namespace {

constexpr int hold_polls = 5000;
constexpr int prompt_row = 9;
constexpr int prompt_column = 9;
constexpr int highlight_first_column = 10;
constexpr int highlight_cells = 50;
constexpr std::uint8_t highlight_attribute = 248;

void set_highlight(Console& console, std::uint8_t attribute) {
  for (int cell_index = 0; cell_index < highlight_cells; ++cell_index) {
    // The attribute byte follows the character byte, so the text stays as printed.
    const int offset = cell_offset(prompt_row, highlight_first_column + cell_index) + 1;
    console.write_cell_byte(static_cast<std::uint16_t>(offset), attribute);
  }
}

}  // namespace

SequenceEnd wait_or_escape(Console& console, std::string& key_text) {
  for (int poll = 0; poll < hold_polls; ++poll) {
    // An idle poll stores an empty text, so a key survives the hold only if the last poll reads
    // it.
    key_text = console.poll_key();
    if (is_key(key_text, "E")) {
      return SequenceEnd::abandoned;
    }
  }
  return SequenceEnd::completed;
}

void operator_prompt(Console& console, std::string_view text) {
  console.move_cursor(prompt_row, prompt_column);
  console.print_text(text, LineEnd::no);
  set_highlight(console, highlight_attribute);
  // Nothing reads the answer: Enter alone is what the operator is asked for.
  static_cast<void>(console.input_number(""));
  set_highlight(console, normal_attribute);
}

}  // namespace trimbench
