/*
 * Checks look_of for both adapters against a table of attribute bytes and expected looks. Whole
 * CellLook values are compared, so a field that should have kept its default is tested too.
 */
#include "terminal/cell_look.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

struct Case {
  DisplayAdapter adapter;
  std::uint8_t attribute;
  CellLook look;
};

constexpr auto colour = DisplayAdapter::colour;
constexpr auto monochrome = DisplayAdapter::monochrome;

// Fields left out keep CellLook's defaults, so {} means light grey on black with the glyph shown.
// The monochrome rows name no colours, as look_of leaves 7 on 0 there even for 0x70, which sets
// only reverse.
const Case cases[] = {
    {colour, 0x07, {.foreground = 7, .background = 0}},
    {colour, 0x1E, {.foreground = 14, .background = 1, .bright = true}},
    {colour, 0x4F, {.foreground = 15, .background = 4, .bright = true}},
    {colour, 0x70, {.foreground = 0, .background = 7}},
    {colour, 0x87, {.foreground = 7, .background = 0, .blink = true}},
    {colour, 0xF8, {.foreground = 8, .background = 7, .bright = true, .blink = true}},
    {colour, 0x00, {.foreground = 0, .background = 0, .glyph_shown = false}},
    {colour, 0x66, {.foreground = 6, .background = 6, .glyph_shown = false}},
    {colour, 0x08, {.foreground = 8, .background = 0, .bright = true}},
    {monochrome, 0x07, {}},
    {monochrome, 0x0F, {.bright = true}},
    {monochrome, 0x70, {.reverse = true}},
    {monochrome, 0x78, {.reverse = true}},
    {monochrome, 0xF8, {.reverse = true, .blink = true}},
    {monochrome, 0x87, {.blink = true}},
    {monochrome, 0x47, {}},
    {monochrome, 0x1F, {.bright = true}},
    {monochrome, 0x00, {.glyph_shown = false}},
    {monochrome, 0x88, {.bright = true, .blink = true, .glyph_shown = false}},
};

TEST(CellLook, FollowsThePcAttributeOfEachAdapter) {
  for (const Case& c : cases) {
    const CellLook look = look_of(c.attribute, c.adapter);
    // A mismatch does not stop the loop, so the remaining rows still run. The casts are needed
    // because a uint8_t would stream as a character; 0x1E prints as 30.
    EXPECT_EQ(look, c.look) << (c.adapter == colour ? "colour " : "monochrome ") << int{c.attribute}
                            << ": fg " << int{look.foreground} << " bg " << int{look.background}
                            << " reverse " << look.reverse << " bright " << look.bright << " blink "
                            << look.blink << " glyph " << look.glyph_shown;
  }
}

}  // namespace
}  // namespace trimbench
