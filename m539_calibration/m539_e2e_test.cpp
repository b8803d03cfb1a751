#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/testing/key_flood.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::PtySession;

const std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8"};

constexpr std::string_view right_arrow = "\x1b[C";
constexpr std::string_view left_arrow = "\x1b[D";

std::string channel_row(int channel) {
  return "          D/A CH =  " + std::to_string(channel) + "   Trim  VR " +
         std::to_string(channel + 1) + " - 2   UNTILL DVM = 4.9988 V";
}

TEST(M539EndToEnd, TheArrowsChangeTheChannelTheMarkerShowsHighlightedAndQEnds) {
  PtySession session(M_539_PATH, environment);

  const std::string title = "          -------------   M-539 CALABRATION PROGRAM -----------------";
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(2) == title; }))
      << session.row_text(2);

  session.type(right_arrow);
  EXPECT_TRUE(session.wait_until([&] { return session.row_text(9) == channel_row(1); }))
      << session.row_text(9);

  // Typed, the letters of the arrows' scan codes are no channel keys: once the arrow typed after
  // them shows, they have been read.
  session.type("MM");
  session.type(left_arrow);
  EXPECT_TRUE(session.wait_until([&] { return session.row_text(9) == channel_row(0); }))
      << session.row_text(9);
  session.type("KK");
  session.type(right_arrow);
  EXPECT_TRUE(session.wait_until([&] { return session.row_text(9) == channel_row(1); }))
      << session.row_text(9);

  // The marker over channel 1's unipolar symbol blinks, shown in reverse on the monochrome
  // screen; the symbol under it stays.
  const auto marker = [&] { return session.cell(10, 14); };
  EXPECT_TRUE(session.wait_until([&] { return marker().text != "☻"; }));
  EXPECT_TRUE(session.wait_until([&] { return marker().text == "☻"; }));
  EXPECT_TRUE(marker().reverse);
  EXPECT_FALSE(session.cell(10, 13).reverse);
  EXPECT_EQ(session.cell(12, 14).text, "▒");

  session.type("Q");
  EXPECT_TRUE(testing::exited_with(session.wait_exit(), 0));
  // The terminal is as it was, and the last screen stays on it.
  EXPECT_TRUE(session.terminal_restored());
  EXPECT_EQ(session.row_text(9), channel_row(1));
}

// A hundred thousand keys as fast as the terminal takes them, unpaced: each arrow acts in turn,
// the last key last, and once the first half has settled what memory the program uses, the
// second half adds none.
TEST(M539EndToEnd, AHundredThousandKeysAllActInTheirOrderInBoundedMemory) {
  PtySession session(M_539_PATH, testing::unpaced_and_measured(environment));
  ASSERT_TRUE(session.wait_for_text(2, "CALABRATION PROGRAM"));
  // Two right and one left, 16666 times, leave channel 16666 mod 8, which is 2; then bipolar.
  // Once more, 16667 times, channel 33333 mod 8, which is 5; then unipolar again.
  const std::string unit =
      std::string(right_arrow) + std::string(right_arrow) + std::string(left_arrow);
  const std::string unipolar_channel_5 = channel_row(5);
  testing::expect_key_flood_in_bounded_memory(
      session, unit,
      {"          D/A CH =  2   Trim  VR 3 - 1   UNTILL DVM = 0.0000 V",
       "          NOW CALIBRATION BIPOLAR      JP9 - JP24 SHOULD BE SET TO 1-2"},
      {unipolar_channel_5,
       "          NOW CALIBRATION UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3"});
}

}  // namespace
}  // namespace trimbench
