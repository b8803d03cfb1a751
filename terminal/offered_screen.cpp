/*
 * Version counts rule out what was not written since the last offer, and a byte comparison settles
 * the rest.
 */
#include "terminal/offered_screen.h"

#include <cstring>

namespace trimbench {

bool OfferedScreen::take(const Screen& screen) {
  if (&screen == source_ && screen.version() == version_ && screen.row() == shown_.row() &&
      screen.column() == shown_.column()) {
    return false;
  }
  const bool other_screen = &screen != source_;
  source_ = &screen;
  version_ = screen.version();
  bool same = screen.row() == shown_.row() && screen.column() == shown_.column();
  for (int row = 1; row <= screen_rows; ++row) {
    const auto index = static_cast<std::size_t>(row - 1);
    // Counts from two different screens cannot be compared, so another screen's rows go straight
    // to the bytes.
    if (same && (other_screen || screen.row_version(row) != row_versions_[index])) {
      const auto start = static_cast<std::size_t>(cell_offset(row, 1));
      same = std::memcmp(screen.bytes().data() + start, shown_.bytes().data() + start,
                         2 * screen_columns) == 0;
    }
    // Noted even once a difference is found, or the next offer would check against old counts.
    row_versions_[index] = screen.row_version(row);
  }
  if (same) {
    return false;
  }
  shown_ = screen;
  return true;
}

}  // namespace trimbench
