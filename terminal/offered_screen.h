#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"

namespace trimbench {

// The program's screen, with its cursor, as a display last took it. A program may write a cell
// and write it back between two offers, so only the rows written since the last offer are
// compared with what was taken then.
class OfferedScreen {
 public:
  // Cheap when nothing changed, as a display is offered the screen on every poll. True when the
  // screen differs from what was taken last, which it then takes.
  bool take(const Screen& screen);
  const Screen& shown() const { return shown_; }

 private:
  const Screen* source_ = nullptr;
  std::uint64_t version_ = 0;
  std::array<std::uint32_t, screen_rows> row_versions_{};  // of the source, when last offered
  Screen shown_;
};

}  // namespace trimbench
