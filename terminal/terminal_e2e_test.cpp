// The terminal edge as a person at a terminal meets it, with real programs in a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::exited_with;
using testing::PtySession;

const std::string m517ex1 = M517EX1_PATH;
const std::string m517trim = M517TRIM_PATH;
const std::string channel_prompt = " Select D/A Channel (0-5):?";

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

}  // namespace
}  // namespace trimbench
