#include "benchview/bench_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "bench/simulated_bench.h"
#include "benchview/big_digits.h"
#include "benchview/meter_trend.h"
#include "console/glyphs.h"
#include "console/screen.h"

namespace trimbench {
namespace {

std::string utf8(const std::string& cp437) {
  std::string text;
  for (const char c : cp437) {
    append_utf8(text, glyph_of(static_cast<std::uint8_t>(c)));
  }
  return text;
}

// An M-517 with exact components, calibrating channel 3 unipolar, one trimmer turned, one line
// of the first digital input stuck, and the meter's last few samples. Every channel drives its
// loop, whatever its jumper.
TEST(BenchViewTest, ShowsTheWholeBench) {
  SimulatedBench bench(Board::m517);
  for (ChannelState& channel : bench.state().channels) {
    channel.component_errors = {};
  }
  bench.state().channels[3].trimmer_positions[1] = 250;
  bench.state().channels[1].jumper = Jumper::bipolar;
  bench.stick_input_bit(718, 2, false);
  for (const auto& [port, value] :
       std::initializer_list<std::pair<std::uint16_t, std::uint8_t>>{{716, 5},
                                                                     {717, 160},
                                                                     {708, 8},
                                                                     {709, 0},
                                                                     {710, 15},
                                                                     {711, 255},
                                                                     {748, 255},
                                                                     {736, 255},
                                                                     {737, 255},
                                                                     {749, 247},
                                                                     {672, 8},
                                                                     {673, 0}}) {
    bench.write(port, value);
  }
  BenchView view;
  view.selection.channel = 3;
  view.notice = "VR4-2 at 250 fine steps";
  for (const double reading : {4.9988, 4.9989, 5.0038}) {
    trend_of(view, Meter::dvm).add(reading);
  }
  trend_of(view, Meter::dam).add(std::nullopt);
  Screen screen;
  draw_bench_view(bench.state(), view, BenchHolder{"m517trim", 42}, screen);
  EXPECT_EQ(screen_text(screen),
            R"( M-517 BENCH   reference 5 V                m517trim (process 42) has the bench
 CH CODE JUMPER    VOLTAGE    CURRENT    BIPOLAR ZERO FULL SCALE   LOOP ZERO
  0    0 unipolar  0.00000 V 19.99609 mA VR1-1 +0     VR1-2 +0     VR1-3 +0
  1    0 bipolar  -5.00000 V 19.99609 mA VR2-1 +0     VR2-2 +0     VR2-3 +0
  2 2048 unipolar  2.50000 V 11.99609 mA VR3-1 +0     VR3-2 +0     VR3-3 +0
 ►3 4095 unipolar  5.00378 V  4.00000 mA VR4-1 +0     VR4-2 +250   VR4-3 +0
  4    0 unipolar  0.00000 V 19.99609 mA VR5-1 +0     VR5-2 +0     VR5-3 +0
  5    0 unipolar  0.00000 V 19.99609 mA VR6-1 +0     VR6-2 +0     VR6-3 +0


 RELAYS 748 ········  749 ···█····  750 ········  736 ········  737 ········
 SELECT 672 ···█····  673 ········
 DVM  CH 3 UNIPOLAR                      DAM  NOTHING CONNECTED
             █▀▀   █▀█ █▀█ ▀▀█ █▀█
             ▀▀█   █ █ █ █ ▀▀█ █▀█                   ▀▀▀   ▀▀▀ ▀▀▀ ▀▀▀ ▀▀▀
             ▀▀▀ ▀ ▀▀▀ ▀▀▀ ▀▀▀ ▀▀▀ V                     ▀                 mA
                              ▀ 5.0038

                            ▄▄  4.9988
 OUT 716=5   10100000 717=160 00000101   IN 718=1   10000000 719=160 00000101
 STUCK input1 ··0·····  input2 ········     bits 0 to 7, left to right
 WRITES 709←0   710←15  711←255 748←255 736←255 737←255 749←247 672←8   673←0
 VR4-2 at 250 fine steps
 ←→ channel  1 2 3 trimmer  ↑↓ fine  PgUp PgDn coarse  J jumper  R reference
 [ ] input line  L H stick at 0/1  O free it  C free all  A as found  Q quit
)");
}

// A notice longer than its row is shown whole, from the row above on; the keys stay.
TEST(BenchViewTest, ALongNoticeTakesTheRowsAboveItsOwn) {
  SimulatedBench bench(Board::m517);
  BenchView view;
  view.notice =
      "bench file /run/user/1000/a-folder-with-a-long-name/trimbench/m517.bench "
      "was of the wrong size (100 bytes, not 65896); set back to a fresh M-517 bench";
  Screen screen;
  draw_bench_view(bench.state(), view, std::nullopt, screen);
  std::vector<std::string> rows;
  std::istringstream lines(screen_text(screen));
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 25U);
  EXPECT_EQ(rows[20],
            " STUCK input1 \u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7  input2 "
            "\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7     bits 0 to 7, left to right");
  EXPECT_EQ(rows[21],
            " bench file /run/user/1000/a-folder-with-a-long-name/trimbench/m517.bench was");
  EXPECT_EQ(rows[22], " of the wrong size (100 bytes, not 65896); set back to a fresh M-517 bench");
  EXPECT_TRUE(rows[23].starts_with(" \u2190\u2192 channel")) << rows[23];
}

TEST(BenchViewTest, BigDigitsAreThreeRowsOfHalfBlocksOrFiveOfWholeCells) {
  EXPECT_EQ(big_text("-4.09", BlockGlyphs::halves),
            (std::vector<std::string>{
                "    \xDB \xDB   \xDB\xDF\xDB \xDB\xDF\xDB",
                "\xDF\xDF\xDF \xDF\xDF\xDB   \xDB \xDB \xDF\xDF\xDB",
                "      \xDF \xDF \xDF\xDF\xDF \xDF\xDF\xDF",
            }));
  std::vector<std::string> whole = big_text("-4.09", BlockGlyphs::whole_cells);
  for (std::string& row : whole) {
    std::replace(row.begin(), row.end(), '\xDB', '#');
  }
  EXPECT_EQ(whole, (std::vector<std::string>{
                       "    # #   ### ###",
                       "    # #   # # # #",
                       "### ###   # # ###",
                       "      #   # #   #",
                       "      # # ### ###",
                   }));
}

TEST(BenchViewTest, ATrendScalesItsMinuteAndLeavesGapsBlank) {
  MeterTrend trend;
  EXPECT_EQ(trend.highest(), std::nullopt);
  for (const auto& reading : {std::optional(1.0), std::optional(2.0), std::optional<double>(),
                              std::optional(1.5), std::optional(3.0)}) {
    trend.add(reading);
  }
  EXPECT_EQ(trend.lowest(), 1.0);
  EXPECT_EQ(trend.highest(), 3.0);
  const std::string padding(MeterTrend::samples - 5, ' ');
  const auto rows = trend.drawn(BlockGlyphs::halves);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(utf8(rows[0]), padding + "    ▀");
  EXPECT_EQ(utf8(rows[1]), padding + " ▀   ");
  EXPECT_EQ(utf8(rows[2]), padding + "▄  ▀ ");
  EXPECT_EQ(trend.drawn(BlockGlyphs::whole_cells), std::vector<std::string>{padding + "_- -'"});
  for (std::size_t i = 0; i < MeterTrend::samples; ++i) {
    trend.add(2.5);
  }
  EXPECT_EQ(utf8(trend.drawn(BlockGlyphs::halves)[1]),
            utf8(std::string(MeterTrend::samples, '\xDF')))
      << "a steady minute draws a level line in the middle";
  EXPECT_EQ(trend.drawn(BlockGlyphs::whole_cells)[0], std::string(MeterTrend::samples, '-'));
}

}  // namespace
}  // namespace trimbench
