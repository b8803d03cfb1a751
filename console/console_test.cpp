#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"

namespace trimbench {
namespace {

using testing::ScriptedTerminal;

// Rows 1 to the last non-empty one, trailing spaces left out.
std::string shown_rows(const Screen& screen) {
  std::string text;
  int last = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    if (!testing::row_text(screen, row).empty()) {
      last = row;
    }
  }
  for (int row = 1; row <= last; ++row) {
    text += testing::row_text(screen, row) + "\n";
  }
  return text;
}

struct Fixture {
  ScriptedTerminal terminal;
  Console console{terminal, {"m517ex1", DisplayAdapter::colour}};
};

struct PromptCase {
  const char* name;
  const char* typed;
  float value;
  const char* screen;
};

class Prompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompt, ReadsANumberAndLeavesTheScreen) {
  const PromptCase& c = GetParam();
  Fixture f;
  f.terminal.type(c.typed);
  EXPECT_EQ(f.console.input_number(" Value:"), c.value);
  EXPECT_EQ(shown_rows(f.console.screen()), c.screen);
  EXPECT_EQ(f.console.screen().column(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Prompt,
    ::testing::Values(
        PromptCase{"enter_alone", "\n", 0, " Value:?\n"},
        PromptCase{"number", "4.9988\n", 4.9988f, " Value:? 4.9988\n"},
        PromptCase{"blanks_inside", "3 . 5\n", 3.5f, " Value:? 3 . 5\n"},
        PromptCase{"hexadecimal", "&H10\n", 16, " Value:? &H10\n"},
        PromptCase{"not_a_number", "abc\n7\n", 7, " Value:? abc\n\nRedo from start\n Value:? 7\n"},
        PromptCase{"second_number", "1,2\n2\n", 2, " Value:? 1,2\n\nRedo from start\n Value:? 2\n"},
        PromptCase{"overflow", "1e39\n-1\n", -1,
                   " Value:? 1e39\n\nOverflow\nRedo from start\n Value:? -1\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Console, EditingShowsOnlyTheFinalLine) {
  Fixture f;
  f.terminal.type("123456");
  for (int i = 0; i < 3; ++i) {
    f.terminal.press(character_key(key_code::backspace));
  }
  f.terminal.type("9\n");
  EXPECT_EQ(f.console.input_number(""), 1239);
  EXPECT_EQ(shown_rows(f.console.screen()), "? 1239\n");
}

TEST(Console, TheCursorIsShownWhileTyping) {
  Fixture f;
  f.terminal.type("1").press(extended_key(scan_code::insert));
  try {
    f.console.input_number("");
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(f.terminal.last_cursor, CursorShape::block);
  f.terminal.type("\n");
  EXPECT_EQ(f.console.input_number(""), 0);
  EXPECT_EQ(f.terminal.last_cursor, CursorShape::hidden);
}

TEST(Console, ALongLineWrapsAndScrollsAndTheNextOutputFollowsIt) {
  Fixture f;
  f.console.move_cursor(23, 1);
  f.terminal.type(std::string(148, '0') + "1\n");
  EXPECT_EQ(f.console.input_number(" Channel:"), 1);
  const Screen& screen = f.console.screen();
  // 11 columns of prompt and 149 digits fill two rows exactly: the typed line ends in the
  // pending-wrap column, so the line end starts the next row without an empty one.
  EXPECT_EQ(screen.row_bytes(22), " Channel:? " + std::string(69, '0'));
  EXPECT_EQ(screen.row_bytes(23), std::string(79, '0') + "1");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
}

TEST(Console, TooLongALineRingsTheBell) {
  Fixture f;
  f.terminal.type(std::string(256, '0') + "7\n");
  EXPECT_EQ(f.console.input_number(""), 0);
  EXPECT_EQ(f.terminal.bells, 2);
}

TEST(Console, BreakAtAPromptWritesBreakAfterTheTypedText) {
  Fixture f;
  f.terminal.type("12").press(extended_key(scan_code::home)).press(character_key(3));
  EXPECT_THROW(f.console.input_number(" Channel:"), ProgramBreak);
  EXPECT_EQ(shown_rows(f.console.screen()), " Channel:? 12*Break*\n");
  f.console.finish_break_report();
  EXPECT_EQ(f.console.screen().row(), 2);
}

TEST(Console, InteractiveReportsWaitForAKey) {
  Fixture f;
  f.terminal.interactive = true;
  f.terminal.press(break_key()).type("x");
  EXPECT_THROW(f.console.input_number(""), ProgramBreak);
  f.console.finish_break_report();
  EXPECT_EQ(shown_rows(f.console.screen()), "? *Break*\nHit any key to return to system\n");
  EXPECT_EQ(f.console.screen().row(), 3);
  EXPECT_TRUE(f.terminal.input_ended()) << "the key wait took the x";
}

TEST(Console, FatalErrorReportNamesProgramAndPlace) {
  ScriptedTerminal terminal;
  Console console(terminal, {"M-539", DisplayAdapter::monochrome});
  console.print_text("abc", LineEnd::no);
  try {
    console.move_cursor(26, 1);
    FAIL();
  } catch (const FatalError& error) {
    console.report_fatal_error(error);
  }
  const std::string rows = shown_rows(console.screen());
  EXPECT_TRUE(rows.starts_with("abc\nIllegal function call in module M-539    at address "))
      << rows;
  EXPECT_TRUE(rows.ends_with(":0101\n")) << rows;
  EXPECT_EQ(rows.size(), std::string("abc\nIllegal function call in module M-539    at address "
                                     "0000:0101\n")
                             .size());
  EXPECT_EQ(console.screen().row(), 4);
}

TEST(Console, MoveCursorRange) {
  Fixture f;
  f.console.move_cursor(25, 80);
  EXPECT_EQ(f.console.screen().row(), 25);
  for (const auto& [row, column] : {std::pair{26, 1}, {0, 1}, {1, 81}, {1, 0}}) {
    EXPECT_THROW(f.console.move_cursor(row, column), FatalError) << row << "," << column;
  }
}

TEST(Console, PollKeyGivesKeyTexts) {
  Fixture f;
  f.terminal.press(extended_key(scan_code::up)).type("q").idle(1).press(break_key()).type("Q");
  EXPECT_EQ(f.console.poll_key(), std::string("\0H", 2));
  EXPECT_EQ(f.console.poll_key(), "q");
  EXPECT_EQ(f.console.poll_key(), "");
  EXPECT_EQ(f.console.poll_key(), "Q") << "Ctrl+Break is skipped by a poll";
  EXPECT_THROW(f.console.poll_key(), ProgramEnd);
}

TEST(Console, CellWritesReachOnlyTheShownSegment) {
  Fixture f;
  f.console.write_cell_byte(cell_offset(10, 10) + 1, 248);
  EXPECT_EQ(f.console.screen().attribute_at(10, 10), 7) << "no segment selected yet";
  f.console.select_segment(monochrome_segment);
  f.console.write_cell_byte(cell_offset(10, 10) + 1, 248);
  EXPECT_EQ(f.console.screen().attribute_at(10, 10), 7);
  f.console.select_segment(colour_segment);
  f.console.write_cell_byte(cell_offset(10, 10) + 1, 248);
  EXPECT_EQ(f.console.screen().attribute_at(10, 10), 248);
  f.console.write_cell_byte(0xFFFF, 1);
  f.console.write_cell_byte(4000, 1);
  EXPECT_EQ(f.console.screen().character_at(1, 1), ' ');

  ScriptedTerminal terminal;
  Console mono(terminal, {"M-539", DisplayAdapter::monochrome});
  mono.select_segment(monochrome_segment);
  mono.write_cell_byte(1, 248);
  EXPECT_EQ(mono.screen().attribute_at(1, 1), 248);
}

TEST(Console, PrintingTheBellCharacterBeeps) {
  Fixture f;
  f.console.print_text("a\ab", LineEnd::yes);
  EXPECT_EQ(f.terminal.bells, 1);
  EXPECT_EQ(shown_rows(f.console.screen()), "ab\n");
  f.console.beep();
  EXPECT_EQ(f.terminal.bells, 2);
}

TEST(Console, EndProgramEnds) {
  Fixture f;
  EXPECT_THROW(f.console.end_program(), ProgramEnd);
  EXPECT_THROW(f.console.input_number(""), ProgramEnd) << "no keys left";
}

}  // namespace
}  // namespace trimbench
