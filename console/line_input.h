#pragma once

#include <cstddef>

#include "console/line_editor.h"
#include "console/screen.h"

namespace trimbench {

// Shows the line being typed at a number prompt from where the prompt left the cursor, wrapping
// and scrolling as typed text would.
class LineInput {
 public:
  explicit LineInput(Screen& screen);

  void draw(const LineEditor& editor);
  void place_cursor(std::size_t index);

 private:
  struct Cell {
    int row;
    int column;
  };

  int segments_for(std::size_t length) const;
  void grow_to(int segments);
  int row_of(int segment) const;
  Cell position(std::size_t index) const;

  Screen& screen_;
  int start_row_;
  int start_column_;
  int segments_ = 1;
  std::size_t drawn_ = 0;
};

}  // namespace trimbench
