/*
 * Runs the hold and the operator prompt against scripted keys. The hold cases count polls by what
 * remains unread in the script, and the prompt case compares the screen captured while input is
 * awaited with the screen after Enter.
 */
#include "calibration/test_all.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/testing/recording_terminal.h"
#include "console/testing/screen_text.h"

namespace trimbench {
namespace {

struct HoldCase {
  std::size_t idle_before;
  std::string_view key;  // typed at the poll after the idle ones, if any
  std::size_t idle_after;
  SequenceEnd end;
  std::string_view key_text;
};

TEST(WaitOrEscape, PollsExactly5000TimesUnlessEIsPressed) {
  // With 4999 idle polls the plus arrives at poll 5000 and is kept; Q at the first poll is wiped
  // by the 4999 idle ones after it.
  const HoldCase cases[] = {
      {5000, "", 0, SequenceEnd::completed, ""},  {4999, "+", 0, SequenceEnd::completed, "+"},
      {0, "Q", 4999, SequenceEnd::completed, ""}, {3, "E", 0, SequenceEnd::abandoned, "E"},
      {3, "e", 0, SequenceEnd::abandoned, "e"},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " after " + std::to_string(c.idle_before));
    testing::ScriptedTerminal terminal;
    terminal.idle(c.idle_before).type(c.key).idle(c.idle_after).type("x");
    // A pace of 0 makes the polls return without sleeping.
    Console console(terminal, {"test", DisplayAdapter::colour}, 0);
    // Starts non-empty, so an empty result proves that idle polls overwrite it.
    std::string key_text = "L";

    EXPECT_EQ(wait_or_escape(console, key_text), c.end);
    EXPECT_EQ(key_text, c.key_text);
    // The key after the script's end of the hold is still waiting: no poll more, none less.
    EXPECT_EQ(console.poll_key(), "x");
  }
}

TEST(OperatorPrompt, BlinksColumns10To59OfRow9UntilEnter) {
  testing::RecordingTerminal terminal;
  terminal.type("\n");
  Console console(terminal, {"test", DisplayAdapter::colour}, 0);
  // Attribute bytes written under another segment would miss the screen, and no highlight would
  // show.
  console.select_segment(colour_segment);

  operator_prompt(console, jumper_prompt);

  ASSERT_EQ(terminal.prompt_screens.size(), 1U);
  const Screen& waiting = terminal.prompt_screens.front();
  EXPECT_EQ(testing::row_text(waiting, 9),
            "        * PLEASE CHANGE JUMPER JP9-JP24 THEN PRESS <ENTER> *?");
  // The 50 cells from column 10 end at 59, inside the prompt's columns 9 to 60.
  EXPECT_EQ(testing::highlighted_columns(waiting, 9), "10-59");
  EXPECT_EQ(waiting.attribute_at(9, 10), 248);
  EXPECT_EQ(waiting.attribute_at(9, 59), 248);
  EXPECT_EQ(testing::highlighted_columns(console.screen(), 9), "");
  // Enter ends the input line on row 9, and taking the highlight off leaves the cursor where that
  // put it.
  EXPECT_EQ(console.screen().row(), 10);
  EXPECT_EQ(console.screen().column(), 1);
}

}  // namespace
}  // namespace trimbench
