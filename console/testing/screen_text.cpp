/*
 * Turns the cells of a Screen into strings that tests can compare with goldens, and joins or
 * splits such strings. full_screen_text is built from row_text, so both trim rows alike.
 * highlighted_columns reads attributes instead of characters.
 */
#include "console/testing/screen_text.h"

#include "console/glyphs.h"

namespace trimbench::testing {

std::string row_text(const Screen& screen, int row) {
  // On a blank row last falls to 0, and the text stays empty.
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

std::string highlighted_columns(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen_columns; ++column) {
    if (screen.attribute_at(row, column) == normal_attribute) {
      continue;
    }
    const int first = column;
    // Moves column itself to the end of the run, so the outer loop goes on behind it: highlights
    // in columns 3, 7 and 8 give "3, 7-8".
    while (column < screen_columns && screen.attribute_at(row, column + 1) != normal_attribute) {
      ++column;
    }
    if (!text.empty()) {
      text += ", ";
    }
    text += std::to_string(first);
    if (column > first) {
      text += '-';
      text += std::to_string(column);
    }
  }
  return text;
}

std::string stacked_rows(std::string_view upper, std::string_view lower) {
  // Only one newline is dropped, so a blank first row after it is kept.
  const auto without_opening_line = [](std::string_view rows) {
    return rows.starts_with('\n') ? rows.substr(1) : rows;
  };
  return std::string(without_opening_line(upper)) + std::string(without_opening_line(lower));
}

std::vector<std::string> utf8_characters(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xE2 starts a character of three bytes.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

}  // namespace trimbench::testing
