/*
 * Draws a text in large block characters from a small dot font. big_text looks up each character
 * with shape_of and appends its columns to every output row, so the rows grow side by side and
 * stay equally long. dot answers for a single font dot, and big_text turns one dot into a whole
 * cell, or two stacked dots into one half-block character.
 */
#include "benchview/big_digits.h"

#include <array>
#include <cstdint>

namespace trimbench {

namespace {

// Five rows of three dots each, top row first, bit 2 the leftmost dot.
struct Shape {
  char character;
  int width;
  std::array<std::uint8_t, 5> dots;
};

// shape_of falls back to the last entry, so the blank must stay last.
constexpr std::array<Shape, 13> shapes{{
    {'0', 3, {0b111, 0b101, 0b101, 0b101, 0b111}},
    {'1', 3, {0b001, 0b001, 0b001, 0b001, 0b001}},
    {'2', 3, {0b111, 0b001, 0b111, 0b100, 0b111}},
    {'3', 3, {0b111, 0b001, 0b111, 0b001, 0b111}},
    {'4', 3, {0b101, 0b101, 0b111, 0b001, 0b001}},
    {'5', 3, {0b111, 0b100, 0b111, 0b001, 0b111}},
    {'6', 3, {0b111, 0b100, 0b111, 0b101, 0b111}},
    {'7', 3, {0b111, 0b001, 0b001, 0b001, 0b001}},
    {'8', 3, {0b111, 0b101, 0b111, 0b101, 0b111}},
    {'9', 3, {0b111, 0b101, 0b111, 0b001, 0b111}},
    {'-', 3, {0b000, 0b000, 0b111, 0b000, 0b000}},
    {'.', 1, {0b0, 0b0, 0b0, 0b0, 0b1}},
    {' ', 3, {0b000, 0b000, 0b000, 0b000, 0b000}},
}};

constexpr char full_block = '\xDB';
constexpr char upper_half = '\xDF';
constexpr char lower_half = '\xDC';

const Shape& shape_of(char character) {
  for (const Shape& shape : shapes) {
    if (shape.character == character) {
      return shape;
    }
  }
  return shapes.back();
}

// Rows below the font read as unlit: in half blocks the third text row asks for dot rows 4 and 5,
// and there is no row 5. In a shape three wide, column 0 shifts by 2 and so reads bit 2.
bool dot(const Shape& shape, int row, int column) {
  return row < 5 &&
         ((shape.dots[static_cast<std::size_t>(row)] >> (shape.width - 1 - column)) & 1) != 0;
}

}  // namespace

std::vector<std::string> big_text(std::string_view text, BlockGlyphs blocks) {
  const bool halves = blocks == BlockGlyphs::halves;
  std::vector<std::string> rows(halves ? 3 : 5);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Shape& shape = shape_of(text[i]);
    for (std::size_t row = 0; row < rows.size(); ++row) {
      std::string& line = rows[row];
      if (i > 0) {
        line += ' ';
      }
      const auto dot_row = static_cast<int>(row);
      for (int column = 0; column < shape.width; ++column) {
        if (!halves) {
          line += dot(shape, dot_row, column) ? full_block : ' ';
          continue;
        }
        // Each text row shows two rows of dots: the upper in its top half, the lower below.
        const bool top = dot(shape, 2 * dot_row, column);
        const bool bottom = dot(shape, 2 * dot_row + 1, column);
        line += top && bottom ? full_block : top ? upper_half : bottom ? lower_half : ' ';
      }
    }
  }
  return rows;
}

}  // namespace trimbench
