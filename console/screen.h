#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace trimbench {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr int text_area_rows = 24;  // row 25 lies outside and never scrolls
inline constexpr int pending_wrap_column = screen_columns + 1;
inline constexpr int screen_bytes = screen_rows * screen_columns * 2;
inline constexpr std::uint8_t normal_attribute = 7;

enum class LineEnd : bool { no, yes };

// The adapter of the bench PC: which text buffer is shown, and how its attributes look.
enum class DisplayAdapter { colour, monochrome };

enum class CursorShape { hidden, underline, block };

// Byte offset of a cell's character in the PC text buffer; its attribute follows.
constexpr int cell_offset(int row, int column) {
  return 2 * (screen_columns * (row - 1) + (column - 1));
}

// The 80 x 25 PC text screen: character and attribute bytes row by row, and the cursor.
// Every text rule of the console runs on this model.
class Screen {
 public:
  Screen();

  const std::array<std::uint8_t, screen_bytes>& bytes() const { return bytes_; }
  std::uint8_t character_at(int row, int column) const;
  std::uint8_t attribute_at(int row, int column) const;
  void set_byte(int offset, std::uint8_t value);

  int row() const { return row_; }
  int column() const { return column_; }
  // Column 81 is the pending-wrap position.
  void set_cursor(int row, int column);

  // Writes one code: control codes 9 to 13 and 28 to 31 move the cursor or clear; sounding
  // the bell (7) is left to the caller; every other code is a glyph.
  void write_char(std::uint8_t code);
  void write_glyph(std::uint8_t code);
  // Writes the glyphs that text begins with, up to its first code that write_char acts on, as
  // write_char would one by one; returns how many it wrote.
  std::size_t write_glyphs(std::string_view text);
  void line_end();
  // The fit rule: a text longer than the rest of the row starts on a new one, unless the
  // cursor is already at the start of a row.
  void make_room(std::size_t length);
  void scroll_text_area();
  void clear();

  // Counts every change, so a display can tell cheaply whether anything is new, and where: each
  // row counts its own.
  std::uint64_t version() const { return version_; }
  std::uint32_t row_version(int row) const {
    return row_versions_[static_cast<std::size_t>(row - 1)];
  }

 private:
  void blank_rows(int first, int last);
  // Out of line, so that the common texts pay for none of its work.
  [[gnu::noinline]] std::size_t write_glyphs_row_by_row(std::string_view text);

  std::array<std::uint8_t, screen_bytes> bytes_{};
  int row_ = 1;
  int column_ = 1;
  void changed(int row) {
    ++version_;
    ++row_versions_[static_cast<std::size_t>(row - 1)];
  }

  std::uint64_t version_ = 0;
  std::array<std::uint32_t, screen_rows> row_versions_{};
};

}  // namespace trimbench
