#pragma once

#include <cstdint>
#include <optional>

#include "console/console.h"

namespace trimbench {

// The state record that a calibration step last drew its screen from. A step draws the same
// cells from the same record, with the same glyphs, wherever the screen stood; so while the
// record is as it was and nothing has written the screen or moved the cursor since, drawing
// again would leave every cell as it stands, and is left out. The key loop's passes, hundreds a
// second while the operator trims, then format, compare and write no text.
template <typename State>
class DrawnScreen {
 public:
  // Runs draw, which draws the step's screen from state, unless the screen shows it already.
  template <typename Draw>
  void draw(const Console& console, const State& state, Draw draw) {
    if (drawn_ == mark_of(console.screen()) && state == drawn_from_) {
      return;
    }
    draw();
    drawn_from_ = state;
    drawn_ = mark_of(console.screen());
  }

 private:
  // Where the screen stood: every change of a byte counts in its version.
  struct Mark {
    std::uint64_t version;
    int row;
    int column;

    bool operator==(const Mark&) const = default;
  };

  static Mark mark_of(const Screen& screen) {
    return {screen.version(), screen.row(), screen.column()};
  }

  std::optional<Mark> drawn_;
  State drawn_from_{};
};

}  // namespace trimbench
