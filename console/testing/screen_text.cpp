#include "console/testing/screen_text.h"

#include "console/glyphs.h"

namespace trimbench::testing {

std::string row_text(const Screen& screen, int row) {
  int last = screen_columns;
  while (last > 0 && screen.character_at(row, last) == ' ') {
    --last;
  }
  std::string text;
  for (int column = 1; column <= last; ++column) {
    append_utf8(text, glyph_of(screen.character_at(row, column)));
  }
  return text;
}

std::string full_screen_text(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= screen_rows; ++row) {
    text += row_text(screen, row);
    text += '\n';
  }
  return text;
}

}  // namespace trimbench::testing
