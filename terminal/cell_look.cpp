/*
 * Splits a PC attribute byte into foreground, background and blink, then reads them by the
 * adapter's rules.
 */
#include "terminal/cell_look.h"

namespace trimbench {

CellLook look_of(std::uint8_t attribute, DisplayAdapter adapter) {
  const auto foreground = static_cast<std::uint8_t>(attribute & 0x0F);
  const auto background = static_cast<std::uint8_t>(attribute >> 4 & 0x07);
  CellLook look;
  look.blink = (attribute & 0x80) != 0;
  if (adapter == DisplayAdapter::colour) {
    look.foreground = foreground;
    look.background = background;
    look.bright = foreground >= 8;
    look.glyph_shown = foreground != background;
    return look;
  }
  look.reverse = background == 7 && (foreground & 0x07) == 0;
  // Reverse wins over the intensity bit: 0x78 is reversed but not bright.
  look.bright = !look.reverse && foreground >= 8;
  // Blink and intensity are masked out, so 0x88 hides its glyph.
  look.glyph_shown = (attribute & 0x77) != 0;
  return look;
}

}  // namespace trimbench
