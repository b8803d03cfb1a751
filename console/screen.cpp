#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace trimbench {

namespace {

constexpr int row_bytes_count = screen_columns * 2;

// The codes that write_char acts on rather than shows.
constexpr bool is_control(char c) {
  const auto code = static_cast<std::uint8_t>(c);
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

}  // namespace

Screen::Screen() {
  blank_rows(1, screen_rows);
}

std::uint8_t Screen::character_at(int row, int column) const {
  return bytes_[static_cast<std::size_t>(cell_offset(row, column))];
}

std::uint8_t Screen::attribute_at(int row, int column) const {
  return bytes_[static_cast<std::size_t>(cell_offset(row, column) + 1)];
}

void Screen::set_byte(int offset, std::uint8_t value) {
  auto& byte = bytes_[static_cast<std::size_t>(offset)];
  if (byte != value) {
    byte = value;
    ++version_;
  }
}

void Screen::set_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void Screen::write_char(std::uint8_t code) {
  if (column_ == pending_wrap_column) {
    line_end();
  }
  switch (code) {
    case 7:
      return;
    case 9:
      do {
        write_glyph(' ');
      } while ((column_ - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      line_end();
      return;
    case 11:
      set_cursor(1, 1);
      return;
    case 12:
      blank_rows(1, text_area_rows);
      set_cursor(1, 1);
      return;
    case 28:
      column_ = std::min(column_ + 1, screen_columns);
      return;
    case 29:
      column_ = std::max(column_ - 1, 1);
      return;
    case 30:
      row_ = std::max(row_ - 1, 1);
      return;
    case 31:
      row_ = std::min(row_ + 1, text_area_rows);
      return;
    default:
      write_glyph(code);
  }
}

void Screen::write_glyph(std::uint8_t code) {
  if (column_ == pending_wrap_column) {
    line_end();
  }
  const int offset = cell_offset(row_, column_);
  set_byte(offset, code);
  set_byte(offset + 1, normal_attribute);
  ++column_;
}

std::size_t Screen::write_glyphs(std::string_view text) {
  const auto run =
      static_cast<std::size_t>(std::find_if(text.begin(), text.end(), is_control) - text.begin());
  // Row by row, so that a row rewritten as it was counts as no change.
  for (std::size_t done = 0; done < run;) {
    if (column_ == pending_wrap_column) {
      line_end();
    }
    const auto count =
        std::min(run - done, static_cast<std::size_t>(pending_wrap_column - column_));
    const std::string_view codes = text.substr(done, count);
    std::uint8_t* const cells = bytes_.data() + cell_offset(row_, column_);
    // Compared before written: a key loop prints the same texts on every pass.
    unsigned differs = 0;
    for (std::size_t i = 0; i < count; ++i) {
      differs |= static_cast<unsigned>((cells[2 * i] ^ static_cast<std::uint8_t>(codes[i])) |
                                       (cells[2 * i + 1] ^ normal_attribute));
    }
    if (differs != 0) {
      for (std::size_t i = 0; i < count; ++i) {
        cells[2 * i] = static_cast<std::uint8_t>(codes[i]);
        cells[2 * i + 1] = normal_attribute;
      }
      ++version_;
    }
    column_ += static_cast<int>(count);
    done += count;
  }
  return run;
}

void Screen::line_end() {
  column_ = 1;
  if (row_ < text_area_rows) {
    ++row_;
    return;
  }
  scroll_text_area();
  row_ = text_area_rows;
}

void Screen::make_room(std::size_t length) {
  const auto room = static_cast<std::size_t>(pending_wrap_column - column_);
  if (length > room && column_ != 1) {
    line_end();
  }
}

void Screen::scroll_text_area() {
  std::memmove(bytes_.data(), bytes_.data() + row_bytes_count,
               static_cast<std::size_t>(row_bytes_count * (text_area_rows - 1)));
  ++version_;
  blank_rows(text_area_rows, text_area_rows);
}

void Screen::clear() {
  blank_rows(1, screen_rows);
  set_cursor(1, 1);
}

std::string Screen::row_bytes(int row) const {
  std::string text(screen_columns, ' ');
  for (int column = 1; column <= screen_columns; ++column) {
    text[static_cast<std::size_t>(column - 1)] = static_cast<char>(character_at(row, column));
  }
  return text;
}

void Screen::blank_rows(int first, int last) {
  for (int offset = cell_offset(first, 1); offset < cell_offset(last + 1, 1); offset += 2) {
    set_byte(offset, ' ');
    set_byte(offset + 1, normal_attribute);
  }
}

}  // namespace trimbench
