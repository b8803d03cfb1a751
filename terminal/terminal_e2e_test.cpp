// The terminal edge as a person at a terminal meets it, with real programs in a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::exited_with;
using testing::PtySession;

const std::string m517ex1 = M517EX1_PATH;
const std::string m517trim = M517TRIM_PATH;
const std::string channel_prompt = " Select D/A Channel (0-5):?";
const std::string title = "CALABRATION PROGRAM";
const std::string title_row =
    " --------------------   M-517 CALABRATION PROGRAM -------------------";

std::vector<std::string> environment(const std::string& terminal = "xterm-256color",
                                     const std::string& locale = "C.UTF-8") {
  return {"TERM=" + terminal, "LANG=" + locale, "TRIMBENCH_PACE=1"};
}

std::vector<std::string> rows(const PtySession& session, int first, int last) {
  std::vector<std::string> texts;
  for (int row = first; row <= last; ++row) {
    texts.push_back(session.row_text(row));
  }
  return texts;
}

TEST(TerminalEndToEnd, TheSizeNoticeFitsANarrowTerminal) {
  PtySession session(m517ex1, environment(), 20, 40);
  const std::vector<std::string> at_40 = {"Please make the terminal at least",
                                          "80 x 25 (it is 40 x 20)"};
  EXPECT_TRUE(session.wait_until([&] { return rows(session, 1, 2) == at_40; }))
      << session.screen_text();
  session.resize(6, 10);
  const std::vector<std::string> at_10 = {"Needs", "80 x 25,", "is 10 x 6"};
  EXPECT_TRUE(session.wait_until([&] { return rows(session, 1, 3) == at_10; }))
      << session.screen_text();
  session.resize(25, 80);
  EXPECT_TRUE(session.wait_for_text(1, channel_prompt));
  session.type("0\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
}

// A vt100 can neither hide its cursor nor keep a screen apart.
TEST(TerminalEndToEnd, OnAVt100TheCursorWaitsInTheCornerAndTheLastScreenStaysWhole) {
  PtySession session(m517trim, environment("vt100"));
  ASSERT_TRUE(session.wait_for_text(3, title)) << session.screen_text();
  EXPECT_TRUE(session.wait_until([&] {
    const PtySession::Cursor cursor = session.cursor();
    return cursor.row == 25 && cursor.column == 80;
  })) << session.cursor().row
      << "," << session.cursor().column;
  // Quit while the marker over channel 0 is dark: it is lit on the screen that stays.
  ASSERT_TRUE(session.wait_until([&] { return session.cell(10, 10).text == " "; }));
  session.type("Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(session.cell(10, 10).text, "☻");
  EXPECT_EQ(session.row_text(3), title_row);
  EXPECT_TRUE(session.terminal_restored());

  // Quit while the size notice shows: the screen takes its place.
  PtySession small(m517trim, environment("linux"));
  ASSERT_TRUE(small.wait_for_text(3, title));
  small.resize(20, 60);
  ASSERT_TRUE(small.wait_for_text(1, "80 x 25")) << small.screen_text();
  small.type("Q");
  EXPECT_TRUE(exited_with(small.wait_exit(), 0));
  EXPECT_EQ(small.screen_text().find("80 x 25"), std::string::npos) << small.screen_text();
  EXPECT_NE(small.screen_text().find("NOW TESTING VOLTAGE OUTPUT"), std::string::npos)
      << small.screen_text();
  EXPECT_TRUE(small.terminal_restored());
}

// An xterm under LANG=C is in eight-bit mode, where UTF-8 would show as other characters and
// hold C1 controls.
TEST(TerminalEndToEnd, OutsideAUtf8LocaleOnlyAsciiAndLineDrawingGoOut) {
  PtySession session(m517trim, environment("xterm-256color", "C"));
  ASSERT_TRUE(session.wait_for_text(3, title)) << session.screen_text();
  // The marker, the scale line and the three symbols; this terminal draws no blocks or light
  // shades, so those are stand-ins.
  EXPECT_TRUE(session.wait_until([&] {
    return session.cell(10, 10).text == "O" && session.cell(10, 9).text == "─" &&
           session.cell(12, 8).text == "#" && session.cell(12, 10).text == "▒" &&
           session.cell(12, 42).text == ".";
  })) << session.screen_text();
  session.type("Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(session.row_text(3), title_row);
  EXPECT_EQ(session.row_text(10).substr(0, 16), "    -----O------");
  const std::string& bytes = session.received();
  EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(),
                          [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }),
            0);
}

TEST(TerminalEndToEnd, BellsWithinOneFrameGoOutAsOne) {
  PtySession session(m517ex1, environment());
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
  // A paste far past the line's 255 characters: a thousand keys refused with the bell.
  session.type(std::string(1255, '1'));
  // Home and Ctrl+End clear the line.
  session.type("\x1b[H\x1b[1;5F0\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_GE(session.bells(), 1);
  EXPECT_LE(session.bells(), 100);
}

// Alt with a letter then arrives as Esc and the letter, which the program reads as the PC's
// Alt key; the user's own setting comes back however the program ends.
TEST(TerminalEndToEnd, AnXtermSendsAltAsAnEscPrefixWhileTheProgramRuns) {
  constexpr std::string_view set = "\x1b[?1036s\x1b[?1036h";
  constexpr std::string_view restored = "\x1b[?1036r";
  for (const bool by_signal : {false, true}) {
    PtySession session(m517ex1, environment());
    ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
    EXPECT_NE(session.received().find(set), std::string::npos);
    if (by_signal) {
      session.signal(SIGTERM);
    } else {
      session.type("0\r5\r");
    }
    ASSERT_TRUE(session.wait_exit().has_value());
    EXPECT_GT(session.received().rfind(restored), session.received().rfind(set)) << by_signal;
  }
  PtySession vt100(m517ex1, environment("vt100"));
  ASSERT_TRUE(vt100.wait_for_text(1, channel_prompt));
  vt100.type("0\r5\r");
  EXPECT_TRUE(exited_with(vt100.wait_exit(), 0));
  EXPECT_EQ(vt100.received().find("1036"), std::string::npos);
}

}  // namespace
}  // namespace trimbench
