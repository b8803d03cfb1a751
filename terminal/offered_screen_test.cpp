#include "terminal/offered_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace trimbench {
namespace {

// What a program does to its screen between two offers, and whether the display must show it.
TEST(OfferedScreen, AScreenDiffersWhereACellOrTheCursorMoved) {
  const struct {
    std::string name;
    std::function<void(Screen&)> change;
    bool differs;
  } cases[] = {
      {"nothing", [](Screen&) {}, false},
      {"a glyph at the cursor", [](Screen& screen) { screen.write_glyphs("x"); }, true},
      {"a glyph on row 25 alone",
       [](Screen& screen) {
         const int row = screen.row();
         const int column = screen.column();
         screen.set_cursor(25, 80);
         screen.write_glyph('x');
         screen.set_cursor(row, column);
       },
       true},
      {"an attribute", [](Screen& screen) { screen.set_byte(cell_offset(12, 40) + 1, 248); }, true},
      {"an attribute in the first column",
       [](Screen& screen) { screen.set_byte(cell_offset(12, 1) + 1, 248); }, true},
      // Each row is asked by its own count, not by another row's that happens to be the same.
      {"a row whose count is now another row's as offered",
       [](Screen& screen) { screen.set_byte(cell_offset(3, 1), 'b'); }, true},
      // The arrows at a prompt move the cursor along its row and change no cell.
      {"the cursor along its row", [](Screen& screen) { screen.set_cursor(5, 9); }, true},
      {"the cursor to another row", [](Screen& screen) { screen.set_cursor(6, 10); }, true},
      {"a cell written and written back",
       [](Screen& screen) {
         screen.set_byte(cell_offset(25, 1), 'y');
         screen.set_byte(cell_offset(25, 1), ' ');
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.set_byte(cell_offset(5, 1), 'a');
    screen.set_cursor(5, 10);
    OfferedScreen offered;
    ASSERT_TRUE(offered.take(screen)) << "the first screen";
    EXPECT_FALSE(offered.take(screen)) << "the same screen again";
    c.change(screen);
    EXPECT_EQ(offered.take(screen), c.differs);
    EXPECT_EQ(offered.shown().bytes(), screen.bytes());
    EXPECT_EQ(offered.shown().row(), screen.row());
    EXPECT_EQ(offered.shown().column(), screen.column());
    EXPECT_FALSE(offered.take(screen)) << "taken";
  }
}

// Another screen, as a view draws into one of its own, is compared whole, even where its rows
// count as many changes as the last one's.
TEST(OfferedScreen, AnotherScreenIsComparedInEveryRow) {
  const auto keys_row = [](const char* keys) {
    Screen screen;
    screen.set_cursor(25, 1);
    screen.write_glyphs(keys);
    return screen;
  };
  const Screen first = keys_row("keys");
  OfferedScreen offered;
  ASSERT_TRUE(offered.take(first));
  const Screen same = keys_row("keys");
  EXPECT_FALSE(offered.take(same)) << "the same cells and cursor";
  const Screen other = keys_row("KEYS");
  EXPECT_TRUE(offered.take(other));
  EXPECT_EQ(offered.shown().character_at(25, 1), 'K');
}

}  // namespace
}  // namespace trimbench
