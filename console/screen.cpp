#include "console/screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace trimbench {

namespace {

constexpr int row_bytes_count = screen_columns * 2;

// The codes that write_char acts on rather than shows: 7, 9 to 13 and 28 to 31.
constexpr std::uint32_t control_codes = 0xF0003E80;

constexpr bool is_control(char c) {
  const auto code = static_cast<std::uint8_t>(c);
  return code < 32 && ((control_codes >> code) & 1) != 0;
}

// The key loops print the same rows on every pass, so runs of glyphs are compared and written
// eight at a time: eight codes, each beside the normal attribute, are the sixteen bytes of their
// cells, in vectors that g++ and clang both know.
static_assert(std::endian::native == std::endian::little);
constexpr std::size_t glyphs_per_word = 8;
using Cells = std::uint8_t __attribute__((vector_size(2 * glyphs_per_word)));
using Halves = std::uint64_t __attribute__((vector_size(2 * glyphs_per_word)));

std::uint64_t word_at(const char* codes) {
  std::uint64_t word;
  std::memcpy(&word, codes, sizeof word);
  return word;
}

Cells cells_of(std::uint64_t codes) {
  constexpr Cells attributes = Cells{} + normal_attribute;
  const auto low = std::bit_cast<Cells>(Halves{codes, 0});
  return __builtin_shufflevector(low, attributes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22,
                                 7, 23);
}

Cells held_at(const std::uint8_t* cells) {
  Cells held;
  std::memcpy(&held, cells, sizeof held);
  return held;
}

bool all_zero(const Cells& bytes) {
  const auto halves = std::bit_cast<Halves>(bytes);
  return (halves[0] | halves[1]) == 0;
}

// Marks the bytes of eight that are below 32, where the control codes lie, in their high bits,
// with maybe some above a marked one; the marks of several words may be or'ed together.
constexpr std::uint64_t below_32_marks(std::uint64_t bytes) {
  return (bytes - 0x2020202020202020ULL) & ~bytes;
}

constexpr bool any_below_32(std::uint64_t marks) {
  return (marks & 0x8080808080808080ULL) != 0;
}

// How many glyphs text begins with, up to its first control code. A text of eight bytes or more
// ends with a word that overlaps the one before it, so that no byte is looked at alone.
std::size_t glyph_run(std::string_view text) {
  constexpr std::size_t word = sizeof(std::uint64_t);
  std::size_t run = 0;
  if (text.size() >= word) {
    for (;; run = std::min(run + word, text.size() - word)) {
      if (any_below_32(below_32_marks(word_at(text.data() + run)))) {
        break;
      }
      if (run == text.size() - word) {
        return text.size();
      }
    }
  }
  while (run < text.size() && !is_control(text[run])) {
    ++run;
  }
  return run;
}

std::uint16_t cell_of(char code) {
  return static_cast<std::uint16_t>(normal_attribute << 8 | static_cast<std::uint8_t>(code));
}

// What a run did to the cells. A run that stops, for the caller to take glyph by glyph, may have
// written some of its glyphs.
struct Put {
  bool whole;
  bool written;
};

// Writes count glyphs into the cells, one at a time below eight, else eight at a time, every word
// compared before any is written and the last overlapping the one before it. With stop_below_32,
// stops at a code below 32.
template <bool stop_below_32>
Put put_glyphs(std::uint8_t* cells, const char* codes, std::size_t count) {
  if (count < glyphs_per_word) {
    bool written = false;
    for (std::size_t done = 0; done < count; ++done) {
      if (stop_below_32 && static_cast<std::uint8_t>(codes[done]) < 32) {
        return {false, written};
      }
      const std::uint16_t wanted = cell_of(codes[done]);
      std::uint16_t held;
      std::memcpy(&held, cells + 2 * done, sizeof held);
      if (held != wanted) {
        std::memcpy(cells + 2 * done, &wanted, sizeof wanted);
        written = true;
      }
    }
    return {true, written};
  }
  const std::size_t last = count - glyphs_per_word;
  const auto next = [last](std::size_t done) { return std::min(done + glyphs_per_word, last); };
  Cells differing{};
  std::uint64_t marks = 0;
  for (std::size_t done = 0;; done = next(done)) {
    const std::uint64_t word = word_at(codes + done);
    marks |= below_32_marks(word);
    differing |= held_at(cells + 2 * done) ^ cells_of(word);
    if (done == last) {
      break;
    }
  }
  if (stop_below_32 && any_below_32(marks)) {
    return {false, false};
  }
  if (all_zero(differing)) {
    return {true, false};
  }
  for (std::size_t done = 0;; done = next(done)) {
    const Cells written = cells_of(word_at(codes + done));
    std::memcpy(cells + 2 * done, &written, sizeof written);
    if (done == last) {
      return {true, true};
    }
  }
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
    changed(offset / row_bytes_count + 1);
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
  const std::uint16_t wanted = cell_of(static_cast<char>(code));
  std::uint8_t* cell = bytes_.data() + cell_offset(row_, column_);
  std::uint16_t held;
  std::memcpy(&held, cell, sizeof held);
  if (held != wanted) {
    std::memcpy(cell, &wanted, sizeof wanted);
    changed(row_);
  }
  ++column_;
}

std::size_t Screen::write_glyphs(std::string_view text) {
  // The scales are drawn glyph by glyph.
  if (text.size() == 1) {
    if (is_control(text.front())) {
      return 0;
    }
    write_glyph(static_cast<std::uint8_t>(text.front()));
    return 1;
  }
  // Most texts are glyphs of 32 and up that fit in the rest of the row.
  if (text.size() <= static_cast<std::size_t>(pending_wrap_column - column_)) {
    const Put put =
        put_glyphs<true>(bytes_.data() + cell_offset(row_, column_), text.data(), text.size());
    if (put.written) {
      changed(row_);
    }
    if (put.whole) {
      column_ += static_cast<int>(text.size());
      return text.size();
    }
  }
  return write_glyphs_row_by_row(text);
}

std::size_t Screen::write_glyphs_row_by_row(std::string_view text) {
  const std::size_t run = glyph_run(text);
  // Row by row, so that a row rewritten as it was counts as no change.
  for (std::size_t done = 0; done < run;) {
    if (column_ == pending_wrap_column) {
      line_end();
    }
    const auto count =
        std::min(run - done, static_cast<std::size_t>(pending_wrap_column - column_));
    if (put_glyphs<false>(bytes_.data() + cell_offset(row_, column_), text.data() + done, count)
            .written) {
      changed(row_);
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
  for (int row = 1; row < text_area_rows; ++row) {
    changed(row);
  }
  blank_rows(text_area_rows, text_area_rows);
}

void Screen::clear() {
  blank_rows(1, screen_rows);
  set_cursor(1, 1);
}

void Screen::blank_rows(int first, int last) {
  for (int offset = cell_offset(first, 1); offset < cell_offset(last + 1, 1); offset += 2) {
    set_byte(offset, ' ');
    set_byte(offset + 1, normal_attribute);
  }
}

}  // namespace trimbench
