#include "terminal/curses_pen.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

struct Case {
  DisplayAdapter adapter;
  std::uint8_t attribute;
  Palette palette;
  Pen pen;
};

constexpr auto colour = DisplayAdapter::colour;
constexpr auto monochrome = DisplayAdapter::monochrome;
constexpr auto none = Palette::none;
constexpr auto eight = Palette::eight;
constexpr auto sixteen = Palette::sixteen;

const Case cases[] = {
    // All sixteen colours: one pair for each foreground on each background.
    {colour, 0x07, sixteen, {.pair = 7}},
    {colour, 0x1E, sixteen, {.pair = 1 * 16 + 14}},
    {colour, 0x4F, sixteen, {.pair = 4 * 16 + 15}},
    {colour, 0x08, sixteen, {.pair = 8}},
    {colour, 0xF8, sixteen, {.pair = 7 * 16 + 8}},
    // A glyph that does not stand out is drawn in a colour that differs from its background.
    {colour, 0x00, sixteen, {.pair = 7}},
    {colour, 0x77, sixteen, {.pair = 7 * 16}},
    // Eight colours: bright foregrounds bold, bright black on black dim light grey.
    {colour, 0x07, eight, {.pair = 7}},
    {colour, 0x1E, eight, {.pair = 1 * 8 + 6, .bold = true}},
    {colour, 0x78, eight, {.pair = 7 * 8, .bold = true}},
    {colour, 0x08, eight, {.pair = 7, .dim = true}},
    {colour, 0xF8, eight, {.pair = 7 * 8, .bold = true}},
    // No colours: a background shows as reverse, a bright foreground as bold.
    {colour, 0x07, none, {}},
    {colour, 0x0F, none, {.bold = true}},
    {colour, 0x70, none, {.reverse = true}},
    {colour, 0x1E, none, {.reverse = true, .bold = true}},
    // Monochrome: light grey on black whatever the palette, reversed or bright.
    {monochrome, 0x07, sixteen, {.pair = 7}},
    {monochrome, 0x70, sixteen, {.pair = 7, .reverse = true}},
    {monochrome, 0x0F, eight, {.pair = 7, .bold = true}},
    {monochrome, 0xF8, eight, {.pair = 7, .reverse = true}},
    {monochrome, 0x70, none, {.reverse = true}},
    {monochrome, 0x0F, none, {.bold = true}},
    {monochrome, 0x47, none, {}},
};

TEST(CursesPen, StandsInForWhatTheTerminalLacks) {
  for (const Case& c : cases) {
    const Pen pen = pen_for(look_of(c.attribute, c.adapter), c.adapter, c.palette);
    EXPECT_EQ(pen, c.pen) << (c.adapter == colour ? "colour " : "monochrome ") << int{c.attribute}
                          << " palette " << static_cast<int>(c.palette) << ": pair " << pen.pair
                          << " reverse " << pen.reverse << " bold " << pen.bold << " dim "
                          << pen.dim;
  }
}

}  // namespace
}  // namespace trimbench
