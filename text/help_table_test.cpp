/*
 * Compares whole tables and paragraphs, so that column, wrapping and line ends are all checked to
 * the character.
 */
#include "text/help_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace trimbench {
namespace {

TEST(HelpTable, TextsStandInAColumnPastTheWidestNameAndWrapWithin79Columns) {
  // The widest name has 9 characters, which puts the text at column 2 + 9 + 2 = 13 and leaves it
  // 66; "prompts," would make the first line of the last text 69.
  constexpr std::array<HelpRow, 3> rows{{
      {"Q", "quit"},
      {"+ or =, -", "the next or the previous channel"},
      {"L",
       "test all: every channel held 5 s in each state, Enter at its prompts, E goes back to "
       "the main screen"},
  }};
  EXPECT_EQ(help_table(rows),
            "  Q          quit\n"
            "  + or =, -  the next or the previous channel\n"
            "  L          test all: every channel held 5 s in each state, Enter at its\n"
            "             prompts, E goes back to the main screen\n");
}

TEST(HelpTable, ANameTooWideForTheColumnHasItsTextOnTheLineBelow) {
  // The second name would push the column past 39, where it is capped, so the shorter first name
  // is padded to 39 as well.
  constexpr std::array<HelpRow, 2> rows{{
      {"TRIMBENCH_PORTS=sim|hw", "the simulated bench or the real board"},
      {"VRn-t+=STEPS, VRn-t-=STEPS, and a name far wider still", "turned up or down"},
  }};
  const std::string table = help_table(rows);
  EXPECT_EQ(table,
            "  TRIMBENCH_PORTS=sim|hw               the simulated bench or the real board\n"
            "  VRn-t+=STEPS, VRn-t-=STEPS, and a name far wider still\n"
            "                                       turned up or down\n");
}

TEST(HelpTable, AParagraphWrapsWithin79Columns) {
  // The first line is exactly 79 characters long, so the limit itself is still allowed.
  EXPECT_EQ(help_paragraph("Run in a terminal beside a program of the board, it shows every "
                           "channel's code, jumper and outputs."),
            "Run in a terminal beside a program of the board, it shows every channel's code,\n"
            "jumper and outputs.\n");
}

TEST(HelpTable, NoRowsNoTextAndNoLineEndsInSpaces) {
  EXPECT_EQ(help_table({}), "");
  // The empty text still gives its row a line.
  constexpr std::array<HelpRow, 2> rows{{{"Q", ""}, {"F", "follow"}}};
  EXPECT_EQ(help_table(rows), "  Q\n  F  follow\n");
}

}  // namespace
}  // namespace trimbench
