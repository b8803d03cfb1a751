#include "terminal/narrow_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"

namespace trimbench {
namespace {

// The stand-in of every code, sixteen a line, written out on their own.
constexpr std::string_view expected_stand_ins =
    " oO*****#o#>+dd*"
    "><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    ".:%|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_||\""
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

// Codes 176 to 223 as the alternate character set draws them: single lines only.
constexpr std::string_view expected_lines =
    "░▒▒│┤┤┤┐┐┤│┐┘┘┘┐"
    "└┴┬├─┼├├└┌┴┬├─┼┴"
    "┴┬┬└└┌┌┼┼┘┌█████";

std::string drawn(LineGlyph line) {
  switch (line) {
    case LineGlyph::horizontal:
      return "─";
    case LineGlyph::vertical:
      return "│";
    case LineGlyph::upper_left:
      return "┌";
    case LineGlyph::upper_right:
      return "┐";
    case LineGlyph::lower_left:
      return "└";
    case LineGlyph::lower_right:
      return "┘";
    case LineGlyph::left_tee:
      return "├";
    case LineGlyph::right_tee:
      return "┤";
    case LineGlyph::top_tee:
      return "┬";
    case LineGlyph::bottom_tee:
      return "┴";
    case LineGlyph::cross:
      return "┼";
    case LineGlyph::block:
      return "█";
    case LineGlyph::board:
      return "░";
    case LineGlyph::checker_board:
      return "▒";
    case LineGlyph::none:
      break;
  }
  return "";
}

std::vector<std::string> split_utf8(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

TEST(NarrowGlyphs, EveryCodeHasAPrintableAsciiStandIn) {
  ASSERT_EQ(expected_stand_ins.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    const char ascii = narrow_glyph(static_cast<std::uint8_t>(code)).ascii;
    EXPECT_EQ(ascii, expected_stand_ins[static_cast<std::size_t>(code)]) << "code " << code;
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "code " << code;
  }
}

TEST(NarrowGlyphs, LineBoxAndBlockGlyphsUseTheAlternateSet) {
  const std::vector<std::string> lines = split_utf8(expected_lines);
  ASSERT_EQ(lines.size(), 48u);
  for (int code = 0; code < 256; ++code) {
    const LineGlyph line = narrow_glyph(static_cast<std::uint8_t>(code)).line;
    const bool box_drawing = code >= 176 && code <= 223;
    EXPECT_EQ(drawn(line), box_drawing ? lines[static_cast<std::size_t>(code - 176)] : "")
        << "code " << code;
  }
}

TEST(NarrowGlyphs, ScreenTextInAscii) {
  Screen screen;
  for (const std::uint8_t code : {std::uint8_t{201}, std::uint8_t{205}, std::uint8_t{2},
                                  std::uint8_t{130}, std::uint8_t{255}}) {
    screen.write_glyph(code);
  }
  EXPECT_EQ(screen_text(screen, append_glyph_ascii), "+=Oe\n");
}

}  // namespace
}  // namespace trimbench
