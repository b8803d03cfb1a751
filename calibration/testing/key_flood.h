#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/testing/pty_session.h"

namespace trimbench::testing {

// What the screen shows once a half of a flood of keys has acted: rows 9 and 18 of the step.
struct FloodEnd {
  std::string_view channel_row;
  std::string_view mode_row;
};

// A hundred thousand keys as fast as the terminal takes them, into a calibration program that
// runs unpaced: the unit of channel keys 16666 times and then B, until the screen shows the first
// end; 16667 times more and then U, until it shows the second. The second half adds no more
// than 256 KiB to the memory the first left, and Q ends the program normally.
inline void expect_key_flood_in_bounded_memory(PtySession& session, const std::string& unit,
                                               FloodEnd bipolar_end, FloodEnd unipolar_end) {
  const auto shows = [&session](FloodEnd end) {
    return session.wait_until([&] {
      return session.row_text(9) == end.channel_row && session.row_text(18) == end.mode_row;
    });
  };
  session.type(repeated(unit, 16666) + 'b');
  EXPECT_TRUE(shows(bipolar_end)) << session.screen_text();
  const PtySession::Memory half_way = session.memory();
  session.type(repeated(unit, 16667) + 'u');
  EXPECT_TRUE(shows(unipolar_end)) << session.screen_text();
  EXPECT_LT(session.memory().peak_kib - half_way.resident_kib, 256)
      << half_way.resident_kib << " KiB half way";
  session.type("Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
}

}  // namespace trimbench::testing
