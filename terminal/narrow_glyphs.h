#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trimbench {

// The glyphs drawn through the terminal's alternate character set: the lines and corners and
// the checker board, which every terminal that has the set draws alike. Its blocks and light
// shade are left out, as terminals draw those as other signs or as plain letters.
enum class LineGlyph : std::uint8_t {
  none,
  horizontal,
  vertical,
  upper_left,
  upper_right,
  lower_left,
  lower_right,
  left_tee,
  right_tee,
  top_tee,
  bottom_tee,
  cross,
  checker_board,
};
inline constexpr std::size_t line_glyph_kinds =
    static_cast<std::size_t>(LineGlyph::checker_board) + 1;

// How a glyph is drawn where the locale's character set is not UTF-8: a line, a box corner or
// the checker board through the terminal's alternate character set, any other as a plain
// ASCII stand-in, so that no byte goes out that the terminal could take for a control. The
// stand-in also serves a line glyph where no alternate set can be used, in text printed after
// the screen.
struct NarrowGlyph {
  char ascii;
  LineGlyph line;
};

NarrowGlyph narrow_glyph(std::uint8_t code);

// Whether glyphs go out as UTF-8: only where the locale's character set is UTF-8, as a terminal
// in another one would take their bytes for other characters or for controls. Sets LC_CTYPE
// from the environment, and only that, so number texts stay as they are.
bool locale_is_utf8();

// For screen_text: the ASCII stand-in of a code.
void append_glyph_ascii(std::string& text, std::uint8_t code);

}  // namespace trimbench
