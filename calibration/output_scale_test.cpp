/*
 * Draws the scale on a scripted terminal and compares the resulting screen rows and attributes
 * with the expected ones. A marker is first drawn at another place, so the later checks also show
 * that a redraw leaves nothing of it behind.
 */
#include "calibration/output_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"

namespace trimbench {
namespace {

// Seven blanks put the first bipolar symbol in column 8. The gap before the current loop's symbols
// is wider for six channels, since these start at column 42 in both layouts.
constexpr std::string_view six_symbols = "       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒           ░ ░ ░ ░ ░ ░";
constexpr std::string_view eight_symbols =
    "       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒   ░ ░ ░ ░ ░ ░ ░ ░";

// Row 10: the scale line from column 5 to 64, with the marker in the column given.
std::string scale_row(int marker_column) {
  // Columns 1 to 4 lie left of the line and stay blank. The glyphs are appended as strings because
  // each takes several bytes in UTF-8.
  std::string row(4, ' ');
  for (int column = 5; column <= 64; ++column) {
    row += column == marker_column ? "☻" : "─";
  }
  return row;
}

TEST(DrawScale, MarksTheChannelAndStateAboveItsSymbolOnTheScaleOf6Or8Channels) {
  struct Case {
    int channel_count;
    int channel;
    CalibrationState state;
    int marker_column;
  };
  constexpr auto unipolar = CalibrationState::unipolar_voltage;
  constexpr auto bipolar = CalibrationState::bipolar_voltage;
  constexpr auto current = CalibrationState::current_loop;
  // Mostly the first and last channels, where a wrong spacing shows most. For channel 3 on the
  // current loop the column is 42 + 2 * 3 = 48.
  const Case cases[] = {
      {6, 0, unipolar, 10}, {6, 5, unipolar, 30}, {6, 0, bipolar, 8},   {6, 5, bipolar, 28},
      {6, 0, current, 42},  {6, 5, current, 52},  {8, 0, unipolar, 10}, {8, 7, unipolar, 38},
      {8, 0, bipolar, 8},   {8, 7, bipolar, 36},  {8, 3, current, 48},  {8, 7, current, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel_count) + " channels, channel " +
                 std::to_string(c.channel) + ", state " +
                 std::to_string(static_cast<int>(c.state)));
    testing::ScriptedTerminal terminal;
    Console console(terminal, {"test", DisplayAdapter::colour}, 0);
    // The marker's attribute is written straight into the selected segment, so this has to come
    // before any drawing.
    console.select_segment(colour_segment);
    // A marker drawn before goes when the line is drawn again.
    draw_scale(console, c.channel_count, c.channel == 0 ? 1 : 0, current);

    draw_scale(console, c.channel_count, c.channel, c.state);

    const Screen& screen = console.screen();
    EXPECT_EQ(testing::row_text(screen, 10), scale_row(c.marker_column));
    // A single highlighted column proves that the earlier marker's attribute is gone, not just its
    // character.
    EXPECT_EQ(testing::highlighted_columns(screen, 10), std::to_string(c.marker_column));
    EXPECT_EQ(screen.attribute_at(10, c.marker_column), 248);
    EXPECT_EQ(testing::row_text(screen, 12), c.channel_count == 6 ? six_symbols : eight_symbols);
    EXPECT_EQ(testing::highlighted_columns(screen, 12), "");
    // The rows around the line and the symbols must stay empty.
    for (const int row : {9, 11, 13}) {
      EXPECT_EQ(testing::row_text(screen, row), "") << "row " << row;
    }
  }
}

}  // namespace
}  // namespace trimbench
