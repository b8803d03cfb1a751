/*
 * Paints an edited line into screen cells, starting at the cursor found at construction. Each draw
 * first adds the rows the text needs, scrolling if necessary, then maps text indexes to cells and
 * places the cursor. The row count never shrinks, so cells of a longer earlier text stay
 * addressable.
 */
#include "console/line_input.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace trimbench {

LineInput::LineInput(Screen& screen)
    : screen_(screen), start_row_(screen.row()), start_column_(screen.column()) {}

void LineInput::draw(const LineEditor& editor) {
  const std::string& text = editor.text();
  grow_to(segments_for(text.size()));
  // Running to the previous length blanks what a deletion left behind.
  for (std::size_t i = 0; i < std::max(text.size(), drawn_); ++i) {
    const auto [row, column] = position(i);
    const int offset = cell_offset(row, column);
    screen_.set_byte(offset, i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    screen_.set_byte(offset + 1, normal_attribute);
  }
  drawn_ = text.size();
  place_cursor(editor.cursor());
}

void LineInput::place_cursor(std::size_t index) {
  const auto [row, column] = position(index);
  screen_.set_cursor(row, column);
}

int LineInput::segments_for(std::size_t length) const {
  const auto cells = static_cast<std::size_t>(start_column_ - 1) + length;
  // Rounds up, so an exactly full row opens no new one: with 80 columns, 80 cells give 1 and 81
  // give 2.
  return std::max(1, static_cast<int>((cells + screen_columns - 1) / screen_columns));
}

void LineInput::grow_to(int segments) {
  for (; segments_ < segments; ++segments_) {
    if (start_row_ == screen_rows || start_row_ + segments_ > text_area_rows) {
      screen_.scroll_text_area();
      // The scroll moved the line's beginning up too, unless it stands on the fixed bottom row.
      start_row_ -= start_row_ == screen_rows ? 0 : 1;
    }
  }
}

// Row 25 never scrolls: a line begun there goes on in the text area above it.
int LineInput::row_of(int segment) const {
  if (start_row_ != screen_rows) {
    return start_row_ + segment;
  }
  // The newest segment takes the last text row: of three, segment 1 sits one row above segment 2.
  return segment == 0 ? screen_rows : text_area_rows - (segments_ - 1 - segment);
}

// A cursor just past a full last row stands in the pending-wrap column of that row.
LineInput::Cell LineInput::position(std::size_t index) const {
  const auto cell = static_cast<std::size_t>(start_column_ - 1) + index;
  const int segment = static_cast<int>(cell / screen_columns);
  if (segment == segments_) {
    return {row_of(segment - 1), pending_wrap_column};
  }
  return {row_of(segment), static_cast<int>(cell % screen_columns) + 1};
}

}  // namespace trimbench
