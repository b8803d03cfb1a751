/*
 * Checks the code page 437 glyph table in both directions, the UTF-8 encoder and the text dump of
 * a screen. The table is compared with a hand-written copy of the glyphs, then reversed code by
 * code. Code points are turned into UTF-8 by append_utf8 before they are compared, so the table
 * test leans on the encoder, which has its own test at the length boundaries.
 */
#include "console/glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/testing/screen_text.h"

namespace trimbench {
namespace {

// All 256 glyphs, sixteen codes a line, written out on their own rather than taken from the
// table under test.
constexpr std::string_view expected_glyphs =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

std::string utf8(char32_t code_point) {
  std::string text;
  append_utf8(text, code_point);
  return text;
}

TEST(Glyphs, EveryCodeShowsItsCodePage437Glyph) {
  const std::vector<std::string> expected = testing::utf8_characters(expected_glyphs);
  ASSERT_EQ(expected.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(utf8(glyph_of(static_cast<std::uint8_t>(code))),
              expected[static_cast<std::size_t>(code)])
        << "code " << code;
  }
}

TEST(Glyphs, TypedGlyphsGiveTheirCodes) {
  // Starts at 1 because code 0 shares the space glyph with code 32, and the reverse lookup can
  // give just one of them: 32.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(code_of_glyph(glyph_of(static_cast<std::uint8_t>(code))), code) << "code " << code;
  }
  EXPECT_EQ(code_of_glyph(U' '), 32);
  // U+03BC is the Greek letter mu; the table holds the look-alike micro sign U+00B5, so the letter
  // finds no code.
  for (const char32_t foreign : {U'\0', U'\u20AC', U'\u03BC', U'\U0001F600'}) {
    EXPECT_EQ(code_of_glyph(foreign), std::nullopt) << static_cast<unsigned>(foreign);
  }
}

TEST(Glyphs, EncodesUtf8AtEachLengthBoundary) {
  const struct {
    char32_t code_point;
    std::string_view bytes;
  } cases[] = {
      {U'\x7F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8(c.code_point), c.bytes) << static_cast<unsigned>(c.code_point);
  }
}

TEST(Glyphs, ScreenTextLeavesOutTrailingBlanks) {
  Screen screen;
  screen.clear();
  screen.set_cursor(1, 1);
  for (const char c : std::string_view(" Select? 0  ")) {
    screen.write_glyph(static_cast<std::uint8_t>(c));
  }
  // Columns 79 and 80 take the two glyphs, hence the 78 leading spaces expected. Row 2 stays as an
  // empty line because row 3 has text, while row 4 holds nothing but a space and is dropped.
  screen.set_cursor(3, 79);
  screen.write_glyph(1);
  screen.write_glyph(0xB3);
  screen.set_cursor(4, 2);
  screen.write_glyph(0);  // code 0 shows as a space
  const std::string row3 = std::string(78, ' ') + "☺│";
  EXPECT_EQ(screen_text(screen), " Select? 0\n\n" + row3 + "\n");

  screen.clear();
  EXPECT_EQ(screen_text(screen), "");
}

}  // namespace
}  // namespace trimbench
