/*
 * Checks the 80 x 25 text screen: where texts and control codes land, where they leave the cursor,
 * and which changes are counted. The tests place the cursor, write through the screen's public
 * calls, then read back cells, cursor and counts. The fit rule is run from a table of cases. The
 * fast run writer is held against a second screen written code by code, so write_char serves as
 * its reference. The tests of versions take their counts after the setup, since setting up moves
 * them too.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/testing/screen_text.h"

namespace trimbench {
namespace {

using testing::row_text;

// The fit rule is asked once, with the length of the whole text, before its first code; asked per
// code it would see only length 1 and split texts between rows. The closing line end is called
// directly because write_char(13) in column 81 would first take the pending wrap and so go down
// two rows.
void print(Screen& screen, std::string_view text, LineEnd line_end) {
  screen.make_room(text.size());
  for (const char c : text) {
    screen.write_char(static_cast<std::uint8_t>(c));
  }
  if (line_end == LineEnd::yes) {
    screen.line_end();
  }
}

struct PrintCase {
  // Becomes the end of the test's name in googletest, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  int row;
  int column;
  std::size_t length;
  LineEnd line_end;
  int text_row;  // where the text begins
  int text_column;
  int end_row;  // cursor afterwards
  int end_column;
};

class FitRule : public ::testing::TestWithParam<PrintCase> {};

TEST_P(FitRule, PlacesTextAndCursor) {
  const PrintCase& c = GetParam();
  Screen screen;
  screen.set_cursor(c.row, c.column);
  const std::string text(c.length, 'x');
  print(screen, text, c.line_end);
  EXPECT_EQ(screen.character_at(c.text_row, c.text_column), 'x');
  // Column 1 has no cell to its left: cell_offset would land on the last cell of the row above, or
  // before the buffer on row 1.
  if (c.text_column > 1) {
    EXPECT_EQ(screen.character_at(c.text_row, c.text_column - 1), ' ');
  }
  EXPECT_EQ(screen.row(), c.end_row);
  EXPECT_EQ(screen.column(), c.end_column);
}

// The room is 81 minus the column. In column 15 that is 66, so 66 glyphs stay and end in column
// 81, while 69 move to row 3. At column 1 nothing moves, so 82 glyphs put 80 on row 1 and 2 on row
// 2, ending in column 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitRule,
    ::testing::Values(PrintCase{"full_row_with_line_end", 5, 1, 80, LineEnd::yes, 5, 1, 6, 1},
                      PrintCase{"full_row_leaves_pending_wrap", 5, 1, 80, LineEnd::no, 5, 1, 5, 81},
                      PrintCase{"too_long_starts_next_row", 2, 15, 69, LineEnd::yes, 3, 1, 4, 1},
                      PrintCase{"fits_exactly_to_column_80", 2, 15, 66, LineEnd::no, 2, 15, 2, 81},
                      PrintCase{"longer_than_a_row_wraps", 1, 1, 82, LineEnd::no, 1, 1, 2, 3},
                      PrintCase{"number_item_at_column_79", 7, 79, 3, LineEnd::no, 8, 1, 8, 4},
                      PrintCase{"from_pending_wrap", 3, 81, 1, LineEnd::no, 4, 1, 4, 2}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Screen, PendingWrapIsForgottenWhenTheCursorMoves) {
  Screen screen;
  print(screen, std::string(80, 'a'), LineEnd::no);
  // After 80 glyphs the cursor is still on row 1, in column 81; row 2 would be entered only by the
  // next write, and placing the cursor drops that.
  screen.set_cursor(10, 5);
  screen.write_char('b');
  EXPECT_EQ(row_text(screen, 10), "    b");
  EXPECT_EQ(row_text(screen, 2), "");
}

TEST(Screen, LineEndOnRow24ScrollsTheTextAreaButNotRow25) {
  Screen screen;
  for (int row = 1; row <= screen_rows; ++row) {
    screen.set_cursor(row, 1);
    // One letter a row, A on row 1 to Y on row 25, shows which row moved where.
    screen.write_char(static_cast<std::uint8_t>('A' + row - 1));
  }
  screen.set_cursor(24, 2);
  screen.line_end();
  EXPECT_EQ(row_text(screen, 1), "B");
  EXPECT_EQ(row_text(screen, 23), "X");
  EXPECT_EQ(row_text(screen, 24), "");
  EXPECT_EQ(row_text(screen, 25), "Y");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);

  // From row 25 a line end scrolls the text area as well, and the cursor comes back to row 24.
  screen.set_cursor(25, 5);
  screen.line_end();
  EXPECT_EQ(row_text(screen, 1), "C");
  EXPECT_EQ(row_text(screen, 25), "Y");
  EXPECT_EQ(screen.row(), 24);
}

TEST(Screen, ControlCodes) {
  Screen screen;
  screen.set_cursor(3, 3);
  // A tab writes spaces until the column is one past a multiple of 8: from 3 it fills 3 to 8 and
  // stops at 9. It writes before it tests, so from 9 it goes on to 17.
  screen.write_char(9);
  EXPECT_EQ(screen.column(), 9);
  screen.write_char(9);
  EXPECT_EQ(screen.column(), 17) << "a tab from a tab stop still moves to the next one";
  screen.write_char(28);
  screen.write_char(28);
  screen.write_char(29);
  EXPECT_EQ(screen.column(), 18);
  screen.write_char(31);
  screen.write_char(30);
  screen.write_char(30);
  EXPECT_EQ(screen.row(), 2);
  // Codes 13 and 10 each make a full line end, so the two together go down two rows, from 2 to 4.
  screen.write_char(13);
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 1);
  screen.write_char(10);
  EXPECT_EQ(screen.row(), 4);
  screen.write_char(7);
  EXPECT_EQ(row_text(screen, 4), "") << "the bell writes nothing";
  // Gives row 4 something for code 12 to clear; code 11 before it only moves the cursor home.
  screen.write_char('z');
  screen.set_cursor(25, 1);
  screen.write_char('q');
  screen.write_char(11);
  EXPECT_EQ(screen.row(), 1);
  screen.write_char(12);
  EXPECT_EQ(row_text(screen, 4), "");
  EXPECT_EQ(row_text(screen, 25), "q") << "clearing the text area keeps row 25";
}

// A control code met in the pending-wrap column takes the line end first, as a glyph would; the
// cursor keys stop at the edges of the text area.
TEST(Screen, ControlCodesAtTheEdges) {
  // With a wrap pending on row 5 the cursor first goes to row 6, column 1, and then the code acts:
  // a line feed ends on row 7, a move right in column 2, and the bell stays there.
  const struct {
    const char* name;
    int row;
    int column;
    std::uint8_t code;
    int end_row;
    int end_column;
  } cases[] = {
      {"down from row 24", 24, 5, 31, 24, 5},
      {"up from row 1", 1, 5, 30, 1, 5},
      {"right in column 80", 5, 80, 28, 5, 80},
      {"left in column 1", 5, 1, 29, 5, 1},
      {"line feed with a wrap pending", 5, pending_wrap_column, 10, 7, 1},
      {"bell with a wrap pending", 5, pending_wrap_column, 7, 6, 1},
      {"right with a wrap pending", 5, pending_wrap_column, 28, 6, 2},
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.set_cursor(c.row, c.column);
    screen.write_char(c.code);
    EXPECT_EQ(screen.row(), c.end_row) << c.name;
    EXPECT_EQ(screen.column(), c.end_column) << c.name;
    EXPECT_EQ(screen.bytes(), Screen().bytes()) << c.name << ": a control code writes no cell";
  }
}

// The display redraws only when the version has moved, and a scroll moves every row even where
// no cell of the row it blanks changes.
TEST(Screen, EveryScrollMovesTheVersion) {
  // Row 24 stays blank, so blanking it again changes no byte; the version moves through the counts
  // the scroll makes for rows 1 to 23.
  Screen screen;
  for (int row = 1; row < text_area_rows; ++row) {
    screen.set_cursor(row, 1);
    screen.write_char(static_cast<std::uint8_t>('A' + row - 1));
  }
  screen.set_cursor(text_area_rows, 1);
  const std::uint64_t before = screen.version();
  screen.line_end();
  EXPECT_EQ(row_text(screen, 1), "B");
  EXPECT_NE(screen.version(), before);
}

// The run writer is the quick way through write_char, so the two must agree on every code and
// on every row end, the scroll on row 24 and row 25 included.
TEST(Screen, GlyphRunsAreWrittenAsWriteCharWouldOneByOne) {
  for (int code = 0; code < 256; ++code) {
    Screen by_char;
    Screen by_run;
    by_char.set_cursor(5, 10);
    by_run.set_cursor(5, 10);
    by_char.write_char(static_cast<std::uint8_t>(code));
    const std::string text(1, static_cast<char>(code));
    if (by_run.write_glyphs(text) == 1) {
      EXPECT_EQ(by_run.bytes(), by_char.bytes()) << code;
      EXPECT_EQ(by_run.column(), by_char.column()) << code;
    } else {
      EXPECT_EQ(by_run.bytes(), Screen().bytes()) << code;
      // Both halves are needed: code 28 also ends in column 11, but leaves the space in the cell.
      EXPECT_FALSE(by_char.character_at(5, 10) == code && by_char.column() == 11)
          << code << " is shown, yet the run stops at it";
    }
  }
  // The run writer applies no fit rule, so a run splits at the row end: 100 glyphs from column 70
  // of row 24 go 11, 80 and 9, with two scrolls. In the texts, the letter after a hex escape must
  // not be a hex digit, or it would join the escape.
  const struct {
    int row;
    int column;
    std::string text;
    std::size_t taken;
  } cases[] = {
      {1, 1, std::string(200, 'a'), 200},
      {24, 70, std::string(100, 'b'), 100},
      {25, 75, std::string(10, 'c'), 10},
      {3, pending_wrap_column, "dd", 2},
      // One glyph more than the row has room for wraps, on row 24 by scrolling.
      {6, 75, "abcdefg", 7},
      {24, 75, "abcdefg", 7},
      {7, 79, "ef\x07gh", 2},
      {9, 1, "\x0cij", 0},
      // Glyphs below 32 among others, and a control code past the first eight bytes.
      {11, 1, "abcdefg\x02hij\x01klmnop\x1bqrs\x1ctu", 22},
  };
  for (const auto& c : cases) {
    // Every cell written gets the normal attribute back.
    Screen by_char;
    // Odd offsets are the attributes. Cells outside the run keep 248, so comparing all bytes also
    // shows a write past its end.
    for (int offset = 1; offset < screen_bytes; offset += 2) {
      by_char.set_byte(offset, 248);
    }
    Screen by_run = by_char;
    by_char.set_cursor(c.row, c.column);
    by_run.set_cursor(c.row, c.column);
    // Stops at the taken count, because write_char would act on the control code that the run
    // writer leaves to its caller.
    for (const char code : c.text.substr(0, c.taken)) {
      by_char.write_char(static_cast<std::uint8_t>(code));
    }
    EXPECT_EQ(by_run.write_glyphs(c.text), c.taken) << c.text;
    EXPECT_EQ(by_run.bytes(), by_char.bytes()) << c.text;
    EXPECT_EQ(by_run.row(), by_char.row()) << c.text;
    EXPECT_EQ(by_run.column(), by_char.column()) << c.text;
  }
}

// A display asks the version whether anything is new, and a key loop rewrites the same rows.
TEST(Screen, ARunWrittenAsTheCellsHoldItIsNoChange) {
  const std::string row(80, 'r');
  const struct {
    const char* name;
    int column;
    std::string text;
    // Also used to find the glyph in the text, as column minus 1, so a case that sets it must
    // start in column 1.
    int changed_cell;  // the column whose cell the second text changes, or 0
    bool highlighted;  // that cell's attribute is 248
  } cases[] = {
      {"the same row", 1, row, 0, false},
      {"the same short text", 7, "rrr", 0, false},
      {"a glyph in a whole word", 1, "rrrrXrrr", 5, false},
      {"the last glyph, past the words", 1, "rrrrrrrrX", 9, false},
      {"a highlight only", 1, "rrrrrrrr", 3, true},
      {"in the overlapping end of a longer run", 1, "rrrrrrrrrrXr", 11, false},
      {"in a run shorter than eight", 1, "rrXrr", 3, false},
      // As a scale's mark is drawn.
      {"a lone glyph", 1, "X", 1, false},
      {"a lone glyph over a highlight", 1, "r", 1, true},
      {"a lone glyph as the cell holds it", 1, "r", 0, false},
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.set_cursor(4, 1);
    screen.write_glyphs(row);
    if (c.highlighted) {
      // Set before the counts are read, since set_byte counts this change itself.
      screen.set_byte(cell_offset(4, c.changed_cell) + 1, 248);
    }
    const std::uint64_t before = screen.version();
    const std::uint32_t row_before = screen.row_version(4);
    screen.set_cursor(4, c.column);
    screen.write_glyphs(c.text);
    EXPECT_EQ(screen.version() != before, c.changed_cell != 0) << c.name;
    EXPECT_EQ(screen.row_version(4) != row_before, c.changed_cell != 0) << c.name;
    if (c.changed_cell != 0) {
      EXPECT_EQ(screen.character_at(4, c.changed_cell),
                static_cast<std::uint8_t>(c.text[static_cast<std::size_t>(c.changed_cell - 1)]))
          << c.name;
      EXPECT_EQ(screen.attribute_at(4, c.changed_cell), normal_attribute) << c.name;
    }
  }
}

// A display compares only the rows whose count moved, so every change must move its row's.
TEST(Screen, EachChangeMovesTheCountOfItsOwnRows) {
  const auto versions = [](const Screen& screen) {
    std::vector<std::uint32_t> counts;
    for (int row = 1; row <= screen_rows; ++row) {
      counts.push_back(screen.row_version(row));
    }
    return counts;
  };
  const auto moved = [&](const std::vector<std::uint32_t>& before, const Screen& screen) {
    std::vector<int> rows;
    const std::vector<std::uint32_t> after = versions(screen);
    for (int row = 1; row <= screen_rows; ++row) {
      if (after[static_cast<std::size_t>(row - 1)] != before[static_cast<std::size_t>(row - 1)]) {
        rows.push_back(row);
      }
    }
    return rows;
  };
  Screen screen;
  screen.set_cursor(24, 1);
  // Puts glyphs on row 24 so that the scroll below has bytes to blank there; a blank row 24 would
  // keep its count.
  screen.write_glyphs("last");
  auto before = versions(screen);
  // The last byte of row 10, offset 1599: divided by 160 bytes a row it gives 9, hence row 10. The
  // next byte belongs to row 11.
  screen.set_byte(cell_offset(10, 80) + 1, 248);
  EXPECT_EQ(moved(before, screen), std::vector<int>{10});
  before = versions(screen);
  screen.set_cursor(7, 79);
  // Two glyphs fit in columns 79 and 80 and two go to row 8, so each row counts its own part.
  screen.write_glyphs("wrap");
  EXPECT_EQ(moved(before, screen), (std::vector<int>{7, 8}));
  before = versions(screen);
  screen.scroll_text_area();
  std::vector<int> text_rows;
  for (int row = 1; row <= text_area_rows; ++row) {
    text_rows.push_back(row);
  }
  EXPECT_EQ(moved(before, screen), text_rows) << "row 24 is blanked, row 25 stays";
}

TEST(Screen, WritingACellRestoresTheNormalAttribute) {
  Screen screen;
  screen.set_byte(cell_offset(10, 10) + 1, 248);
  screen.set_cursor(10, 10);
  // Code 2 is below 32 yet is shown as a glyph, so it writes both bytes of the cell.
  screen.write_char(2);
  EXPECT_EQ(screen.character_at(10, 10), 2);
  EXPECT_EQ(screen.attribute_at(10, 10), normal_attribute);
}

}  // namespace
}  // namespace trimbench
