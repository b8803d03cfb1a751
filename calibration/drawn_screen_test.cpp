/*
 * Checks when DrawnScreen runs a drawing and when it leaves it out. Each case draws once, does
 * something in between, asks for the same drawing again and counts how often it ran. The cases
 * change the record, the screen's bytes or the cursor separately, so each part of the comparison
 * is tested by itself.
 */
#include "calibration/drawn_screen.h"

#include <gtest/gtest.h>

#include <string_view>

#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"

namespace trimbench {
namespace {

struct Reading {
  int value = 0;

  // DrawnScreen compares the record with the one it last drew from, so the type needs equality.
  bool operator==(const Reading&) const = default;
};

struct Between {
  std::string_view name;
  void (*act)(Console& console, Reading& reading);
  bool drawn_again;
  std::string_view row_5;
};

// The drawing: the reading on row 5 from column 5, the cursor on the next row.
void draw_reading(Console& console, const Reading& reading) {
  console.move_cursor(5, 5);
  console.print_number(static_cast<float>(reading.value), LineEnd::yes);
}

TEST(DrawnScreen, DrawsAgainOnlyWhenTheRecordOrTheScreenHasChangedSince) {
  const Between cases[] = {
      {"nothing", [](Console&, Reading&) {}, false, "     1"},
      {"the record changes", [](Console&, Reading& reading) { reading.value = 2; }, true, "     2"},
      {"a cell elsewhere is written",
       [](Console& console, Reading&) {
         console.move_cursor(1, 1);
         console.print_text("x", LineEnd::no);
         // Puts the cursor back where the drawing left it, so that only the written cell can cause
         // the new drawing.
         console.move_cursor(6, 1);
       },
       true, "     1"},
      // Written and written back: what the screen shows is unchanged, but a drawing does not
      // look at what it overwrites, so it draws.
      {"a cell of the drawing is written and written back",
       [](Console& console, Reading&) {
         // Column 5 holds the blank before the digit, so the second write restores the cell, yet
         // both writes count in the version.
         const auto offset = static_cast<std::uint16_t>(cell_offset(5, 5));
         console.write_cell_byte(offset, 'x');
         console.write_cell_byte(offset, ' ');
       },
       true, "     1"},
      {"the drawing's own text is printed again",
       [](Console& console, Reading& reading) { draw_reading(console, reading); }, false, "     1"},
      {"the cursor moves", [](Console& console, Reading&) { console.move_cursor(6, 2); }, true,
       "     1"},
  };
  for (const Between& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedTerminal terminal;
    Console console(terminal, {"test", DisplayAdapter::colour});
    console.select_segment(colour_segment);
    DrawnScreen<Reading> drawn;
    Reading reading{1};
    int drawings = 0;
    const auto draw = [&] {
      ++drawings;
      draw_reading(console, reading);
    };
    drawn.draw(console, reading, draw);
    c.act(console, reading);
    drawn.draw(console, reading, draw);
    // The first call draws in every case, so a count of 2 means the second one drew too.
    EXPECT_EQ(drawings, c.drawn_again ? 2 : 1);
    EXPECT_EQ(testing::row_text(console.screen(), 5), c.row_5);
    // Holds whether or not the drawing ran again: where the cursor was moved to column 2, the
    // second drawing brings it back.
    EXPECT_EQ(console.screen().row(), 6);
    EXPECT_EQ(console.screen().column(), 1);
  }
}

// The record equals the default one that DrawnScreen starts with, so only the still empty mark
// makes the first call draw.
TEST(DrawnScreen, TheFirstRecordIsDrawnEvenIfItIsTheDefaultOne) {
  testing::ScriptedTerminal terminal;
  Console console(terminal, {"test", DisplayAdapter::colour});
  DrawnScreen<Reading> drawn;
  drawn.draw(console, Reading{}, [&] { draw_reading(console, Reading{}); });
  EXPECT_EQ(testing::row_text(console.screen(), 5), "     0");
}

}  // namespace
}  // namespace trimbench
