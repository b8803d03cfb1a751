#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace trimbench
