#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/testing/key_flood.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::PtySession;

const std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8"};

bool shows(const PtySession& session, int row, int column, std::string_view glyph) {
  return session.cell(row, column).text == glyph;
}

TEST(M517TrimEndToEnd, ShowsTheStepScreenBlinksTheMarkerAndEndsOnQ) {
  PtySession session(M517TRIM_PATH, environment);

  const std::string title = " --------------------   M-517 CALABRATION PROGRAM -------------------";
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(3) == title; }))
      << session.row_text(3);
  EXPECT_EQ(session.row_text(2), "");

  session.type("+");
  // A frame arrives in many writes, so all the rows are waited for in one condition.
  const std::string channel_1 = "          D/A CH =  1   Trim  VR 2 - 2   UNTILL DVM = 4.9988 V";
  const std::string output = "          NOW TESTING VOLTAGE OUTPUT";
  const std::string jumpers = "          NOW TESTING UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3";
  EXPECT_TRUE(session.wait_until([&] {
    return session.row_text(9) == channel_1 && session.row_text(17) == output &&
           session.row_text(18) == jumpers;
  })) << session.screen_text();

  // The marker over channel 1's unipolar symbol comes and goes; the symbol stays.
  EXPECT_TRUE(session.wait_until([&] { return !shows(session, 10, 14, "☻"); }));
  EXPECT_TRUE(session.wait_until([&] { return shows(session, 10, 14, "☻"); }));
  EXPECT_TRUE(shows(session, 12, 14, "▒"));

  session.type("Q");
  EXPECT_TRUE(testing::exited_with(session.wait_exit(), 0));
  // The terminal is as it was, and the last screen stays on it.
  EXPECT_TRUE(session.terminal_restored());
  EXPECT_EQ(session.row_text(9), channel_1);
}

// A hundred thousand keys as fast as the terminal takes them, unpaced: each channel key acts in
// turn, the last key last, and once the first half has settled what memory the program uses,
// the second half adds none.
TEST(M517TrimEndToEnd, AHundredThousandKeysAllActInTheirOrderInBoundedMemory) {
  PtySession session(M517TRIM_PATH, testing::unpaced_and_measured(environment));
  ASSERT_TRUE(session.wait_for_text(3, "CALABRATION PROGRAM"));
  // Two up and one down, 16666 times, leave channel 16666 mod 6, which is 4; then bipolar.
  // Once more, 16667 times, channel 33333 mod 6, which is 3; then unipolar again.
  testing::expect_key_flood_in_bounded_memory(
      session, "++-",
      {"          D/A CH =  4   Trim  VR 5 - 1   UNTILL DVM = 0.0000 V",
       "          NOW TESTING BIPOLAR      JP9 - JP24 SHOULD BE SET TO 1-2"},
      {"          D/A CH =  3   Trim  VR 4 - 2   UNTILL DVM = 4.9988 V",
       "          NOW TESTING UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3"});
}

}  // namespace
}  // namespace trimbench
