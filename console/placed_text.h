#pragma once

#include <string_view>

#include "console/console.h"

namespace trimbench {

// A fixed text of a screen and where it stands.
struct PlacedText {
  int row;
  int column;
  std::string_view text;
};

// How the programs place their fixed texts: the cursor goes there first, a line end follows.
inline void print_at(Console& console, int row, int column, std::string_view text) {
  console.move_cursor(row, column);
  console.print_text(text, LineEnd::yes);
}

inline void print_at(Console& console, const PlacedText& placed) {
  print_at(console, placed.row, placed.column, placed.text);
}

}  // namespace trimbench
