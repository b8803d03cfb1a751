#include "terminal/curses_pen.h"

namespace trimbench {

short pair_of(int foreground, int background, Palette palette) {
  return static_cast<short>(background * foregrounds(palette) + foreground);
}

Pen pen_for(const CellLook& look, DisplayAdapter adapter, Palette palette) {
  Pen pen;
  pen.reverse = look.reverse;
  pen.bold = look.bright && adapter == DisplayAdapter::monochrome;
  if (palette == Palette::none) {
    if (adapter == DisplayAdapter::colour) {
      pen.reverse = look.background != 0;
      pen.bold = look.bright;
    }
    return pen;
  }
  int foreground = look.foreground;
  const int background = look.background;
  if (!look.glyph_shown) {
    // Only the background shows; any foreground will do.
    foreground = background == 7 ? 0 : 7;
  }
  if (palette == Palette::eight) {
    if (foreground == 8 && background == 0) {
      // Bright black on black has no pair of its own among 64: dim light grey stands in.
      foreground = 7;
      pen.dim = true;
    } else if (foreground >= 8) {
      pen.bold = true;
    }
    foreground %= 8;
  }
  pen.pair = pair_of(foreground, background, palette);
  return pen;
}

}  // namespace trimbench
