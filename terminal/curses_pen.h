#pragma once

#include "console/screen.h"
#include "terminal/cell_look.h"

namespace trimbench {

// How many of the PC's colours the terminal can show: none, the eight dark ones (the bright
// ones then drawn bold), or all sixteen.
enum class Palette { none, eight, sixteen };

// What a cell is drawn with: a colour pair of the terminal library and the effects.
struct Pen {
  short pair = 0;
  bool reverse = false;
  bool bold = false;
  bool dim = false;

  friend bool operator==(const Pen&, const Pen&) = default;
};

// The pair that stands for a foreground (0 to 15, or 0 to 7 with eight colours) on a
// background (0 to 7); pair 0 is the terminal's own colours.
short pair_of(int foreground, int background, Palette palette);
inline constexpr int foregrounds(Palette palette) {
  return palette == Palette::sixteen ? 16 : 8;
}

// The pen for a cell's look: its colours where the terminal has them, and effects standing in
// for what it lacks.
Pen pen_for(const CellLook& look, DisplayAdapter adapter, Palette palette);

}  // namespace trimbench
