#include "terminal/narrow_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "console/testing/screen_text.h"

namespace trimbench {
namespace {

// Each code's glyph followed by its stand-in, sixteen codes a line.
constexpr std::string_view expected_stand_ins =
    "  ☺o☻O♥*♦*♣*♠*•*◘#○o◙#♂>♀+♪d♫d☼*"
    "►>◄<↕|‼!¶P§S▬_↨|↑^↓v→>←<∟L↔-▲^▼v"
    "  !!\"\"##$$%%&&''(())**++,,--..//"
    "00112233445566778899::;;<<==>>??"
    "@@AABBCCDDEEFFGGHHIIJJKKLLMMNNOO"
    "PPQQRRSSTTUUVVWWXXYYZZ[[\\\\]]^^__"
    "``aabbccddeeffgghhiijjkkllmmnnoo"
    "ppqqrrssttuuvvwwxxyyzz{{||}}~~⌂^"
    "ÇCüuéeâaäaàaåaçcêeëeèeïiîiìiÄAÅA"
    "ÉEæaÆAôoöoòoûuùuÿyÖOÜU¢c£L¥Y₧Pƒf"
    "áaíióoúuñnÑNªaºo¿?⌐-¬-½/¼/¡!«<»>"
    "░.▒:▓%│|┤+╡+╢+╖+╕+╣+║|╗+╝+╜+╛+┐+"
    "└+┴+┬+├+─-┼+╞+╟+╚+╔+╩+╦+╠+═=╬+╧+"
    "╨+╤+╥+╙+╘+╒+╓+╫+╪+┘+┌+█#▄_▌|▐|▀\""
    "αaßBΓGπpΣSσsµuτtΦFΘOΩOδd∞8φfεe∩n"
    "≡=±+≥>≤<⌠(⌡)÷/≈~°o∙.·.√vⁿn²2■#\u00A0 ";

// Codes 176 to 223 as the alternate character set draws them: single lines and the checker
// board only, a space where a stand-in goes out instead.
constexpr std::string_view expected_lines =
    " ▒ │┤┤┤┐┐┤│┐┘┘┘┐"
    "└┴┬├─┼├├└┌┴┬├─┼┴"
    "┴┬┬└└┌┌┼┼┘┌     ";

// There is no default case, so a compiler can warn when an enumerator is added without its
// character.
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
    case LineGlyph::checker_board:
      return "▒";
    case LineGlyph::none:
      break;
  }
  return "";
}

TEST(NarrowGlyphs, EveryCodeHasAPrintableAsciiStandIn) {
  const std::vector<std::string> pairs = testing::utf8_characters(expected_stand_ins);
  ASSERT_EQ(pairs.size(), 512u);
  for (int code = 0; code < 256; ++code) {
    const std::string glyph = pairs[2 * static_cast<std::size_t>(code)];
    const char ascii = narrow_glyph(static_cast<std::uint8_t>(code)).ascii;
    std::string shown;
    append_utf8(shown, glyph_of(static_cast<std::uint8_t>(code)));
    ASSERT_EQ(shown, glyph) << "code " << code << ": the table above is out of step";
    EXPECT_EQ(std::string(1, ascii), pairs[2 * static_cast<std::size_t>(code) + 1])
        << "code " << code << ", " << glyph;
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "code " << code;
  }
}

TEST(NarrowGlyphs, LinesCornersAndTheCheckerBoardUseTheAlternateSet) {
  const std::vector<std::string> lines = testing::utf8_characters(expected_lines);
  ASSERT_EQ(lines.size(), 48u);
  for (int code = 0; code < 256; ++code) {
    const LineGlyph line = narrow_glyph(static_cast<std::uint8_t>(code)).line;
    // The table runs to 223 though the line glyphs end at 218: its last five blanks check that the
    // blocks, 219 to 223, get none.
    const bool box_drawing = code >= 176 && code <= 223;
    const std::string expected = box_drawing ? lines[static_cast<std::size_t>(code - 176)] : " ";
    EXPECT_EQ(drawn(line), expected == " " ? "" : expected) << "code " << code;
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
