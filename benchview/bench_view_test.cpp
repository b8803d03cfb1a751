/*
 * These tests put a bench into a known state, draw it with draw_bench_view on a Screen, and
 * compare the text and colours that come back. The state comes from port writes, stuck input bits
 * or fields set directly, while a BenchView brings the selection, notice, meters and trends. Real
 * boards go through the same drawing, with their meter readings filled in by hand. Two tests leave
 * the screen out and check the big digits and the trend rows as strings. Rows and columns passed
 * to row_text and attribute_at count from 1.
 */
#include "benchview/bench_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "benchview/big_digits.h"
#include "benchview/meter_trend.h"
#include "console/glyphs.h"
#include "console/screen.h"
#include "console/testing/screen_text.h"

namespace trimbench {
namespace {

// Turns the code page 437 bytes that the drawing functions return into UTF-8, so that expected
// rows can be written with visible block characters.
std::string utf8(const std::string& cp437) {
  std::string text;
  for (const char c : cp437) {
    // The cast comes first because char may be signed: 0xDF would otherwise reach the glyph lookup
    // as a negative number.
    append_utf8(text, glyph_of(static_cast<std::uint8_t>(c)));
  }
  return text;
}

// An M-517 with exact components, calibrating channel 3 unipolar, one trimmer turned, one line
// of the first digital input stuck, and the meter's last few samples. Every channel drives its
// loop, whatever its jumper. Every state but the one turned is on target.
TEST(BenchViewTest, ShowsTheWholeBench) {
  SimulatedBench bench(Board::m517);
  // With the component errors cleared, the expected voltages and currents follow from the codes,
  // jumpers and trimmer positions alone.
  for (BenchChannel& channel : bench.state().channels) {
    channel.component_errors = {};
  }
  // Indexes count from 0 and the board's labels from 1, so channel 3 with trimmer index 1 is the
  // row's VR4-2.
  bench.state().channels[3].trimmer_positions[1] = 250;
  // Code 0 then reads -5 V on channel 1, where the unipolar channels with the same code read 0 V.
  bench.state().channels[1].jumper = Jumper::bipolar;
  // The program writes 5 to port 716, and with bit 2 held at 0 port 718 reads 5 - 4 = 1.
  bench.stick_input_bit(718, 2, false);
  // Order matters, as the WRITES row shows the last four in turn. Codes go high byte first: 8 *
  // 256 + 0 = 2048 for channel 2, 15 * 256 + 255 = 4095 for channel 3. The relay ports mark bits
  // that are 0, so 247 on port 749 marks bit 3; the select ports mark bits that are 1, so 8 on
  // port 672 marks bit 3 too. Bit 0 is drawn leftmost.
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
  // The lowest and highest of these label the trend. The last is 0.0050 V above the 4.9988 V
  // target, which the panel gives as +50 digits of 0.0001 V. The way back of 249 fine steps is
  // shown as two coarse steps of 100 and 49 fine ones.
  for (const double reading : {4.9988, 4.9989, 5.0038}) {
    trend_of(view, Meter::dvm).add(reading);
  }
  // A sample without a reading leaves the trend with nothing to scale, so no limits are drawn
  // beside it.
  trend_of(view, Meter::dam).add(std::nullopt);
  Screen screen;
  draw_bench_view(bench.state(), view, BenchHolder{"m517trim", 42}, screen);
  EXPECT_EQ(screen_text(screen),
            R"( M-517 BENCH   reference 5 V                m517trim (process 42) has the bench
 CH CODE JUMPER    VOLTAGE    CURRENT    VRn-1 ZERO   VRn-2 SCALE  VRn-3 LOOP
  0    0 unipolar  0.00000 V 19.99609 mA    +0 OK        +0 OK        +0 OK
  1    0 bipolar  -5.00000 V 19.99609 mA    +0 OK        +0 OK        +0 OK
  2 2048 unipolar  2.50000 V 11.99609 mA    +0 OK        +0 OK        +0 OK
 ►3 4095 unipolar  5.00378 V  4.00000 mA    +0 OK      +250 ↓249      +0 OK
  4    0 unipolar  0.00000 V 19.99609 mA    +0 OK        +0 OK        +0 OK
  5    0 unipolar  0.00000 V 19.99609 mA    +0 OK        +0 OK        +0 OK


 RELAYS 748 ········  749 ···█····  750 ········  736 ········  737 ········
 SELECT 672 ···█····  673 ········  WRITES 737←255 749←247 672←8   673←0
 DVM  CH 3 UNIPOLAR                      DAM  NOTHING CONNECTED
             █▀▀   █▀█ █▀█ ▀▀█ █▀█
             ▀▀█   █ █ █ █ ▀▀█ █▀█                   ▀▀▀   ▀▀▀ ▀▀▀ ▀▀▀ ▀▀▀
             ▀▀▀ ▀ ▀▀▀ ▀▀▀ ▀▀▀ ▀▀▀ V                     ▀                 mA
                              ▀ 5.0038

                            ▄▄  4.9988
 OUT 716=5   10100000 717=160 00000101   IN 718=1   10000000 719=160 00000101
 CH 3 UNIPOLAR  VR4-2→4.9988 V  DVM 5.0038 V  +50 DIGITS  ↓249: 2 PgDn 49 ↓
 D/I/O: no loopback test seen yet
 VR4-2 at 250 fine steps
 F follow ON  ←→ channel  1 2 3 trimmer  ↑↓ fine  PgUp PgDn coarse  J jumper
 [ ] line  L H stick  O free  C free all  A as found  R ref  P jumpers  Q quit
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
  // The rows land in a vector that counts from 0, so rows[22] is the screen's row 23, the notice's
  // own. The text above it covers row 22, where the loopback verdict otherwise stands.
  std::istringstream lines(screen_text(screen));
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  // An assertion that ends the test, since the lines below index into the vector.
  ASSERT_EQ(rows.size(), 25U);
  EXPECT_EQ(rows[20], " NO SINGLE OUTPUT IS ROUTED TO A METER");
  EXPECT_EQ(rows[21],
            " bench file /run/user/1000/a-folder-with-a-long-name/trimbench/m517.bench was");
  EXPECT_EQ(rows[22], " of the wrong size (100 bytes, not 65896); set back to a fresh M-517 bench");
  EXPECT_TRUE(rows[23].starts_with(" F follow ON  \u2190\u2192 channel")) << rows[23];
}

// The routed state with the other jumper: the jumper is marked on the table as in the panel,
// and no trimmer is offered; picking by hand, the keys' row says so.
TEST(BenchViewTest, TheJumperThatTheRoutedStateDoesNotWantIsMarked) {
  SimulatedBench bench(Board::m539);
  apply_setting(bench.state(), JumperSetting{0, Jumper::bipolar});
  testing::write_all(bench, testing::m539_unipolar_step(15, 255));
  BenchView view;
  view.selection.following = false;
  // The hand-picked channel differs from the routed one on purpose: the panel must go on
  // describing channel 0, which the program has routed.
  view.selection.channel = 2;
  Screen screen;
  draw_bench_view(bench.state(), view, std::nullopt, screen);
  const std::string channel_0 = testing::row_text(screen, 3);
  EXPECT_EQ(testing::row_text(screen, 21),
            " CH 0 UNIPOLAR  VR1-2\u21924.9988 V  DVM 5.0094 V  MOVE THE JUMPER FIRST: 1-2 TO 2-3");
  // The mark covers the whole eight-column jumper field, though "bipolar" fills just seven of it.
  EXPECT_EQ(testing::highlighted_columns(screen, 3), "10-17");
  EXPECT_EQ(screen.attribute_at(3, 10), 0x4F) << channel_0;
  // Column 47 is where MOVE THE JUMPER begins, in the same white on red as the table's mark.
  EXPECT_EQ(screen.attribute_at(21, 47), 0x4F);
  EXPECT_EQ(screen.attribute_at(4, 10), 0x07) << "other channels as they are";
  EXPECT_TRUE(testing::row_text(screen, 24).starts_with(" F by hand"))
      << testing::row_text(screen, 24);
}

// A holder's name is any process's to write, and escaped it widens fourfold: on screen it is cut
// to the width of its field, and the title and the reference stay.
TEST(BenchViewTest, AForgedHolderNameIsCutToItsFieldsWidth) {
  SimulatedBench bench(Board::m517);
  BenchView view;
  Screen screen;
  // The name is 15 letters and two escapes of four characters each, 23 in all; the field keeps 15,
  // so the escapes drop out entirely.
  draw_bench_view(bench.state(), view, BenchHolder{std::string(15, 'x') + "\\xff\\xfe", -1},
                  screen);
  EXPECT_EQ(testing::row_text(screen, 1), " M-517 BENCH   reference 5 V" + std::string(9, ' ') +
                                              std::string(15, 'x') + " (process -1) has the bench");
  // The widest case: 16 escaped bytes make 64 characters, and the process number takes 11. Title
  // and reference use 28 columns, then one space, 15 of name and 36 for the rest, which fills the
  // 80 exactly. The cut may fall inside an escape, as \x9b here loses its last character.
  draw_bench_view(bench.state(), view,
                  BenchHolder{"\\xff\\xfe\\x80\\x9b\\x1b\\x00\\x7f\\x81\\x82\\x83\\x84\\x85\\x86"
                              "\\x87\\x88\\x89",
                              -2147483647},
                  screen);
  EXPECT_TRUE(testing::row_text(screen, 1).starts_with(" M-517 BENCH   reference 5 V "))
      << testing::row_text(screen, 1);
  EXPECT_TRUE(testing::row_text(screen, 1).ends_with(
      "5 V \\xff\\xfe\\x80\\x9 (process -2147483647) has the bench"))
      << testing::row_text(screen, 1);
}

// The program draws its loopback test's verdict and then draws over it; the view keeps what the
// bench read of it, until the next test starts.
TEST(BenchViewTest, TheLoopbackVerdictStaysUntilTheNextTest) {
  SimulatedBench bench(Board::m539);
  bench.stick_input_bit(720, 3, true);
  testing::loopback_pass(bench);
  // Writes of an ordinary calibration step after the test: they must move the panel on without
  // wiping the verdict.
  testing::write_all(bench, testing::m539_unipolar_step(15, 255));
  BenchView view;
  Screen screen;
  draw_bench_view(bench.state(), view, std::nullopt, screen);
  EXPECT_EQ(testing::row_text(screen, 22), " D/I/O: 1 line failed: input 1 bit 3 stuck at 1");
  EXPECT_EQ(screen.attribute_at(22, 2), 0x0C);
  EXPECT_TRUE(testing::row_text(screen, 21).starts_with(" CH 0 UNIPOLAR")) << "the panel goes on";

  bench.clear_faults();
  // The second pass is judged by its own reads, so the first one's failure must not carry over.
  // Drawing on the same Screen also shows that the shorter verdict leaves no remnant of the longer
  // one.
  testing::loopback_pass(bench);
  draw_bench_view(bench.state(), view, std::nullopt, screen);
  EXPECT_EQ(testing::row_text(screen, 22), " D/I/O: all 16 lines good");
  EXPECT_EQ(screen.attribute_at(22, 2), 0x0A);
}

// A verdict that takes the whole row is shown in words, up to the last column but one.
TEST(BenchViewTest, AVerdictAsWideAsItsRowIsShownInWords) {
  SimulatedBench bench(Board::m517);
  bench.stick_input_bit(718, 0, false);
  bench.write(716, 0);
  bench.write(717, 0);
  // Port 719 bit 0 is first held at 1 while 0 is written, then at 0 while 1 is written, so it errs
  // in both directions. Port 718 bit 0 is read just once, as 0 against a written 1, and counts as
  // stuck at 0. The resulting text is 79 columns long.
  bench.stick_input_bit(719, 0, true);
  bench.read(719);
  bench.stick_input_bit(719, 0, false);
  bench.write(716, 255);
  bench.write(717, 255);
  bench.read(718);
  bench.read(719);
  Screen screen;
  draw_bench_view(bench.state(), BenchView{}, std::nullopt, screen);
  EXPECT_EQ(testing::row_text(screen, 22),
            " D/I/O: 2 lines failed: input 1 bit 0 stuck at 0, input 2 bit 0 wrong both ways");
}

TEST(BenchViewTest, BigDigitsAreThreeRowsOfHalfBlocksOrFiveOfWholeCells) {
  // A digit is five dots high. Half blocks pack two dots into a character row, so the third row
  // holds the fifth dot alone and uses upper halves only. The minus sign, on the third dot row,
  // becomes upper halves in the middle row.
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
  // The empty reading takes up a column but has no part in the lowest and highest, which are 1.0
  // and 3.0.
  for (const auto& reading : {std::optional(1.0), std::optional(2.0), std::optional<double>(),
                              std::optional(1.5), std::optional(3.0)}) {
    trend.add(reading);
  }
  EXPECT_EQ(trend.lowest(), 1.0);
  EXPECT_EQ(trend.highest(), 3.0);
  // New samples enter at the right, so a trend not yet full is blank on its left.
  const std::string padding(MeterTrend::samples - 5, ' ');
  const auto rows = trend.drawn(BlockGlyphs::halves);
  ASSERT_EQ(rows.size(), 3u);
  // Three character rows give six half-row levels: 1.0 falls on the lowest, 1.5 on the next, 2.0
  // on the upper half of the middle row and 3.0 on the top.
  EXPECT_EQ(utf8(rows[0]), padding + "    ▀");
  EXPECT_EQ(utf8(rows[1]), padding + " ▀   ");
  EXPECT_EQ(utf8(rows[2]), padding + "▄  ▀ ");
  // Whole cells have one row and three levels, so 1.5 and 2.0 share the middle dash.
  EXPECT_EQ(trend.drawn(BlockGlyphs::whole_cells), std::vector<std::string>{padding + "_- -'"});
  // A full trend's worth of equal samples pushes out the older ones, leaving lowest equal to
  // highest and no span to scale by.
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

namespace trimbench {
namespace {

// A real board: what the program wrote, the real meters with who they are or why they fail, and
// no model: no jumpers, outputs or trimmers, inputs unknown, and only the keys that view.
TEST(BenchViewTest, ShowsARealBoardWithItsMeters) {
  SharedBench state{};
  make_fresh_bench(state, Board::m517, BenchKind::real_board);
  // Wraps the same state, so that the port writes below are recorded in the real board's bench.
  SimulatedBench writes(state);
  testing::write_all(writes, testing::m517_unipolar_step(15, 255));
  BenchView view;
  RoleReading& dvm = view.meters[0];
  dvm.source = RoleReading::Source::scpi;
  dvm.address = "tcp-raw/10.0.0.5/5025";
  // Readings count digits of 0.0001 V, so 49977 is 4.9977 V, 11 digits under the 4.9988 V target.
  // The trend takes plain volts instead. Without a model there is no step count, and the panel
  // names just the direction to turn.
  dvm.reading = dvm.settled = 49977;
  dvm.identity = ScpiIdentity{"HEWLETT-PACKARD", "34401A", "3146A12345", "11-5-2"};
  RoleReading& dam = view.meters[1];
  dam.source = RoleReading::Source::scpi;
  dam.address = "/dev/usbtmc0";
  // No identity is set for this meter, so its address stands in the heading; the fault text wraps
  // in the space of its trend.
  dam.fault = "DAM: no answer from /dev/usbtmc0 for 2 s, trying again";
  for (const double reading : {4.9960, 4.9977}) {
    trend_of(view, Meter::dvm).add(reading);
  }
  Screen screen;
  draw_bench_view(state, view, BenchHolder{"m517trim", 42}, screen);
  EXPECT_EQ(screen_text(screen),
            R"( M-517 REAL BOARD                           m517trim (process 42) has the bench
 CH CODE   a real board: its jumpers and trimmers are set by hand
 ►0 4095
  1    0
  2    0
  3    0
  4    0
  5    0


 RELAYS 748 ········  749 █·······  750 ········  736 ········  737 ········
 SELECT 672 █·······  673 ········  WRITES 737←255 749←254 672←1   673←0
 DVM  HEWLETT-PACKARD 34401A 3146A12345  DAM  /dev/usbtmc0
             █ █   █▀█ █▀█ ▀▀█ ▀▀█
             ▀▀█   ▀▀█ ▀▀█   █   █                   ▀▀▀   ▀▀▀ ▀▀▀ ▀▀▀ ▀▀▀
               ▀ ▀ ▀▀▀ ▀▀▀   ▀   ▀ V                     ▀                 mA
                              ▀ 4.9977   DAM: no answer from /dev/usbtmc0 for 2
                                         s, trying again
                             ▄  4.9960
 OUT 716=255 11111111 717=255 11111111   IN 718=?            719=?
 CH 0 UNIPOLAR  VR1-2→4.9988 V  DVM 4.9977 V  -11 DIGITS  TURN VR1-2 UP


 F follow ON  ←→ channel  1 2 3 trimmer  [ ] line
 Q quit   a real board's trimmers and jumpers are set by hand
)");
  EXPECT_EQ(screen.attribute_at(14, 14), 0x0A) << "a settled reading in green";
  EXPECT_EQ(screen.attribute_at(17, 42), 0x0C) << "a fault in red";
  // dvm refers into view.meters, so this changes what is drawn next. The reading itself stays on
  // show, but the deviation and the advice to turn give way to SETTLING.
  dvm.settled.reset();
  draw_bench_view(state, view, BenchHolder{"m517trim", 42}, screen);
  EXPECT_EQ(screen.attribute_at(14, 14), 0x07) << "plain while it settles";
  EXPECT_EQ(testing::row_text(screen, 21),
            " CH 0 UNIPOLAR  VR1-2\u21924.9988 V  DVM 4.9977 V  SETTLING");
}

// Where a maker, model and serial do not all fit beside the meter's name, the maker is cut to its
// first word.
TEST(BenchViewTest, AMetersIdentityFitsBesideItsName) {
  SharedBench state{};
  make_fresh_bench(state, Board::m539, BenchKind::real_board);
  BenchView view;
  view.meters[1].source = RoleReading::Source::scpi;
  // The full maker, model and serial need 39 columns, and 34 remain after the meter's name. With
  // the maker's first word alone they take 26. The fourth field is not drawn.
  view.meters[1].identity = ScpiIdentity{"Keysight Technologies", "34465A", "MY12345678", "A.03"};
  view.meters[0].source = RoleReading::Source::none;
  Screen screen;
  draw_bench_view(state, view, std::nullopt, screen);
  EXPECT_EQ(testing::row_text(screen, 13),
            " DVM  NO METER: --dvm METER              DAM  Keysight 34465A MY12345678");
}

}  // namespace
}  // namespace trimbench
