#pragma once

#include <cstdint>

#include "console/screen.h"

namespace trimbench {

// How a cell of the PC text screen looks: its colours in the PC's order (black, blue, green,
// cyan, red, magenta, brown, light grey, then their bright forms) and the effects.
struct CellLook {
  std::uint8_t foreground = 7;  // 0 to 15
  std::uint8_t background = 0;  // 0 to 7
  bool reverse = false;
  bool bright = false;
  bool blink = false;
  bool glyph_shown = true;  // false where the glyph would not stand out from its background

  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The colour adapter gives each attribute its colours; the monochrome adapter shows light grey
// on black, reversed, bright or blinking.
CellLook look_of(std::uint8_t attribute, DisplayAdapter adapter);

}  // namespace trimbench
