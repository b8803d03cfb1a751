/*
 * Checks the one-line panel that tells which output the program has routed to which meter, how far
 * its reading is from the target and which keys to press. The panel tests write port values to a
 * bench, derive the asks from the state this leaves, and look at the pieces that come out, so the
 * writes have to come before program_asks. The key arithmetic is tested apart, on StateStatus
 * values filled by hand with no bench behind them. The last tests hand the panel a meter's reading
 * as a third argument, which then stands in for the bench's own.
 */
#include "benchview/asks_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/board_model.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"

namespace trimbench {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PanelPiece's own
// namespace and outside the unnamed one below. Without it a failed comparison would not show a
// piece as its text and the number of its look.
void PrintTo(const PanelPiece& piece, std::ostream* out) {
  *out << '"' << piece.text << "\" look " << static_cast<int>(piece.look);
}

namespace {

using testing::write_all;

// Derives the asks from the same state that the panel is drawn from, and passes no meter, so the
// reading is the bench's own.
std::vector<PanelPiece> panel_of(const SharedBench& state) {
  return asks_panel(state, program_asks(state));
}

// The whole vector is compared, so a piece too many, a changed order or a wrong look fails as a
// wrong text does. The literals are split after \x1A, \x18 and \x19 because a hex escape takes in
// every hex digit that follows: "\x1857" would be one escape, not an arrow and 57.
TEST(AsksPanelTest, TellsWhatIsAskedHowFarOffAndWhatToTurn) {
  const struct {
    std::string name;
    Board board;
    std::function<void(SimulatedBench&)> set_up;
    std::vector<PanelPiece> panel;
  } cases[] = {
      {"nothing routed",
       Board::m517,
       [](SimulatedBench&) {},
       {{" NO SINGLE OUTPUT IS ROUTED TO A METER", PanelLook::dim}}},
      {"channel 0 unipolar as found",
       Board::m517,
       [](SimulatedBench& bench) { write_all(bench, testing::m517_unipolar_step(15, 255)); },
       {{" CH 0 UNIPOLAR  "},
        {"VR1-2\x1A"
         "4.9988 V  "},
        {"DVM 4.9977 V  "},
        {"-11 DIGITS  "},
        {"\x18"
         "57: 1 PgUp 43 \x19"}}},
      {"turned onto its target",
       Board::m517,
       [](SimulatedBench& bench) {
         write_all(bench, testing::m517_unipolar_step(15, 255));
         // 55 steps are two short of the 57 that the case above asks for, yet the reading is
         // already 4.9988 V. Several positions read the same digits, and it is the reading that
         // puts the panel on target, not the middle of the band.
         apply_setting(bench.state(), TrimmerTurn{0, Trimmer::unipolar_full_scale, 55});
       },
       {{" CH 0 UNIPOLAR  "},
        {"VR1-2\x1A"
         "4.9988 V  "},
        {"DVM 4.9988 V  "},
        {" ON TARGET ", PanelLook::on_target}}},
      {"bipolar with the jumper at 2-3",
       Board::m517,
       [](SimulatedBench& bench) { write_all(bench, testing::m517_bipolar_step(8, 0)); },
       {{" CH 0 BIPOLAR  "},
        {"VR1-1\x1A"
         "0.0000 V  "},
        {"DVM 2.4994 V  "},
        {"MOVE THE JUMPER FIRST: 2-3 TO 1-2", PanelLook::warning}}},
      {"unipolar with the jumper at 1-2",
       Board::m539,
       [](SimulatedBench& bench) {
         // Puts the jumper at 1-2, which does not fit the unipolar output. The warning then takes
         // the place of both the digits and the keys, though the reading is still shown.
         apply_setting(bench.state(), JumperSetting{0, Jumper::bipolar});
         write_all(bench, testing::m539_unipolar_step(15, 255));
       },
       {{" CH 0 UNIPOLAR  "},
        {"VR1-2\x1A"
         "4.9988 V  "},
        {"DVM 5.0094 V  "},
        {"MOVE THE JUMPER FIRST: 1-2 TO 2-3", PanelLook::warning}}},
      {"the loop's relay with the voltmeter selected",
       Board::m517,
       [](SimulatedBench& bench) {
         // 239 is 0xEF, with bit 4 alone clear, and the two-loop case below writes 207, 0xCF, with
         // bits 4 and 5 clear: a clear bit closes a relay on this port.
         write_all(bench, {{748, 239}, {672, 1}, {673, 0}});
       },
       {{" CH 0 LOOP  "}, {"THE JIG ROUTES THE DVM; LOOP NEEDS THE DAM", PanelLook::warning}}},
      {"a voltage relay with the current meter selected",
       Board::m539,
       [](SimulatedBench& bench) {
         write_all(bench, {{673, 253}, {641, 16}, {640, 0}});
       },
       {{" CH 4 UNIPOLAR  "},
        {"THE JIG ROUTES THE DAM; UNIPOLAR NEEDS THE DVM", PanelLook::warning}}},
      {"two loops' relays with the voltmeter selected",
       Board::m517,
       [](SimulatedBench& bench) {
         // With two outputs connected there is no one channel to name, so the panel is the same as
         // with nothing routed.
         write_all(bench, {{748, 207}, {672, 1}, {673, 0}});
       },
       {{" NO SINGLE OUTPUT IS ROUTED TO A METER", PanelLook::dim}}},
      {"the loop, which needs no jumper",
       Board::m517,
       [](SimulatedBench& bench) {
         // The same jumper position that brings the warning for the unipolar output above must
         // bring none here. The 809 steps split into 8 coarse and 9 fine ones in the same
         // direction, whereas 57 overshoots and comes back.
         apply_setting(bench.state(), JumperSetting{0, Jumper::bipolar});
         write_all(bench, testing::m517_loop_step(15, 255));
       },
       {{" CH 0 LOOP  "},
        {"VR1-3\x1A"
         "4.0000 mA  "},
        {"DAM 3.9838 mA  "},
        {"-162 DIGITS  "},
        {"\x18"
         "809: 8 PgUp 9 \x18"}}},
      {"code 2048 on the M-539: what each reference reads",
       Board::m539,
       [](SimulatedBench& bench) { write_all(bench, testing::m539_unipolar_step(8, 0)); },
       {{" CH 0 UNIPOLAR  "}, {"VR1-2  DVM  CODE 2048: 2.5000 V ON 5 V, 5.0000 V ON 10 V"}}},
      {"the M-539's loop at a set point",
       Board::m539,
       [](SimulatedBench& bench) { write_all(bench, testing::m539_loop_step(0, 82)); },
       {{" CH 0 LOOP  "}, {"VR1-3  DAM  CODE 82: 4.3203 mA"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A bench of its own for each case, so that no trimmer turn or jumper move carries over to the
    // next.
    SimulatedBench bench(c.board);
    c.set_up(bench);
    EXPECT_EQ(panel_of(bench.state()), c.panel);
  }
}

// At the ends of every trimmer's travel, with either jumper and reference, in every state and at
// the codes of either end.
// The keys land on the middle of the band that reads the target, never on its edge, counting a
// coarse step past it and fine ones back when that is fewer.
TEST(AsksPanelTest, TheFewestKeysToTheMiddleOfTheTarget) {
  // Sets fine_steps to the signed distance from the position to the band's middle, so that the
  // fields agree with each other as keys_to_target expects.
  const auto keys = [](std::int32_t position, std::int32_t first, std::int32_t last) {
    StateStatus status;
    status.trimmer_position = position;
    status.target_first = first;
    status.target_last = last;
    status.fine_steps = status.target_middle() - position;
    return keys_to_target(status);
  };
  // One coarse step is 100 fine ones: 100 - 43 = 57 takes 44 keys, where fine steps alone would
  // take 57.
  EXPECT_EQ(keys(0, 55, 59), (TurnKeys{1, -43})) << "+57, two steps from either edge";
  // Here the fine steps win: 32 keys against 1 + 68 for going past and back.
  EXPECT_EQ(keys(0, 30, 34), (TurnKeys{0, 32}));
  EXPECT_EQ(keys(0, 30, 33), (TurnKeys{0, 31})) << "of an even band, the lower middle";
  // The middle is -1268: -1300 + 32 takes 45 keys, while -1200 - 68 would take 80.
  EXPECT_EQ(keys(0, -1270, -1266), (TurnKeys{-13, 32}));
  EXPECT_EQ(keys(0, -102, -98), (TurnKeys{-1, 0}));
  EXPECT_EQ(keys(0, -104, -100), (TurnKeys{-1, -2})) << "a coarse step onto the edge goes on";
  EXPECT_EQ(keys(10, 8, 12), (TurnKeys{0, 0}));
  EXPECT_EQ(keys(4990, 4996, 5000), (TurnKeys{0, 8})) << "no coarse step past the travel";
  // A band of two positions: the keys go to the lower.
  EXPECT_EQ(keys(0, 50, 51), (TurnKeys{0, 50}));
  // Halfway between two coarse steps, stopping short wins: 1 + 50 keys against 2 + 50.
  EXPECT_EQ(keys(0, 150, 151), (TurnKeys{1, 50}));
  // The lower of the two is -150. Halving the sum -299 with plain integer division would round
  // towards zero and give -149.
  EXPECT_EQ(keys(0, -150, -149), (TurnKeys{-1, -50}));
}

// The arrow in front gives the direction of the whole turn, while the one at the end gives that of
// the fine steps, so +57 starts with an up arrow and ends with a down one.
TEST(AsksPanelTest, TheTurnShowsItsKeysOrThatTheTargetIsBeyondTheTravel) {
  const struct {
    std::string name;
    std::int32_t position;
    std::int32_t fine_steps;
    bool reachable;
    PanelPiece piece;
  } cases[] = {
      {"fine steps alone",
       0,
       30,
       true,
       {"\x18"
        "30"}},
      {"whole coarse steps",
       0,
       200,
       true,
       {"\x18"
        "200: 2 PgUp"}},
      {"whole coarse steps down",
       0,
       -300,
       true,
       {"\x19"
        "300: 3 PgDn"}},
      {"coarse and fine",
       0,
       57,
       true,
       {"\x18"
        "57: 1 PgUp 43 \x19"}},
      {"beyond the travel",
       0,
       trimmer_travel,
       false,
       {"OUT OF THE TRIMMER'S REACH", PanelLook::warning}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateStatus status;
    status.target = 49988;
    status.trimmer_position = c.position;
    status.fine_steps = c.fine_steps;
    status.reachable = c.reachable;
    // A band of a single position makes its middle exactly position + fine_steps, so the expected
    // keys add up to the steps of the case.
    status.target_first = status.target_last = c.position + c.fine_steps;
    EXPECT_EQ(turn_piece(status), c.piece);
  }
}

// Goes through 48 benches and three steps on each, 144 panels in all, to reach the longest texts:
// far trimmers give long distances and key counts, and a jumper that does not fit gives the
// warning.
TEST(AsksPanelTest, NeverWiderThanTheScreen) {
  for (const Board board : {Board::m517, Board::m539}) {
    for (const std::int32_t position : {-trimmer_travel, trimmer_travel}) {
      for (const Jumper jumper : {Jumper::unipolar, Jumper::bipolar}) {
        for (const int reference : {reference_low_volts, reference_high_volts}) {
          for (const std::uint8_t high : {std::uint8_t{0}, std::uint8_t{8}, std::uint8_t{15}}) {
            SimulatedBench bench(board);
            SharedBench& state = bench.state();
            for (const Trimmer trimmer : {Trimmer::bipolar_zero, Trimmer::unipolar_full_scale,
                                          Trimmer::current_loop_zero}) {
              apply_setting(state, TrimmerSetting{0, trimmer, position});
            }
            apply_setting(state, JumperSetting{0, jumper});
            apply_setting(state, ReferenceSetting{reference});
            // Makes the codes 0, 2048 and 4095: 8 and 0 give 8 * 256, and 15 and 255 give 15 * 256
            // + 255. The middle one brings in the M-539's long text with a reading for each
            // reference.
            const auto low = static_cast<std::uint8_t>(high == 15 ? 255 : 0);
            const bool m539 = board == Board::m539;
            for (const testing::Writes& step :
                 {m539 ? testing::m539_unipolar_step(high, low)
                       : testing::m517_unipolar_step(high, low),
                  m539 ? testing::m539_bipolar_step(high, low)
                       : testing::m517_bipolar_step(high, low),
                  m539 ? testing::m539_loop_step(high, low) : testing::m517_loop_step(high, low)}) {
              write_all(bench, step);
              std::size_t width = 0;
              for (const PanelPiece& piece : panel_of(state)) {
                // An arrow is one byte in these texts, so the byte count is also the count of
                // columns.
                width += piece.text.size();
              }
              EXPECT_LE(width, 80U);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace trimbench

namespace trimbench {
namespace {

RoleReading no_meter() {
  RoleReading role;
  role.source = RoleReading::Source::none;
  return role;
}

// The reading is what the panel shows and the settled value is what it judges, so a case can give
// the first without the second. An empty fault means that the meter answers.
RoleReading scpi_reading(std::optional<Digits> reading, std::optional<Digits> settled,
                         std::string fault = "") {
  RoleReading role;
  role.source = RoleReading::Source::scpi;
  role.address = "tcp-raw/127.0.0.1/5025";
  role.reading = reading;
  role.settled = settled;
  role.fault = std::move(fault);
  return role;
}

// A SCPI meter's reading in place of the bench's: judged only once settled; on a real board, the
// way to turn in words; on the simulated bench, the steps that its model tells.
TEST(AsksPanelTest, AMetersReadingIsJudgedOnceSettledAndARealBoardIsTurnedByWords) {
  // These two pieces come from the routing and the target, not from the meter, so they stay the
  // same in every case and only the rest is listed.
  const PanelPiece routed{" CH 0 UNIPOLAR  "};
  const PanelPiece target{
      "VR1-2\x1A"
      "4.9988 V  "};
  const struct {
    std::string name;
    BenchKind kind;
    RoleReading meter;
    std::vector<PanelPiece> rest;
  } cases[] = {
      {"real, low and settled",
       BenchKind::real_board,
       scpi_reading(49977, 49977),
       {{"DVM 4.9977 V  "}, {"-11 DIGITS  "}, {"TURN VR1-2 UP"}}},
      {"real, high and settled",
       BenchKind::real_board,
       scpi_reading(50001, 50001),
       {{"DVM 5.0001 V  "}, {"+13 DIGITS  "}, {"TURN VR1-2 DOWN"}}},
      {"real, on target",
       BenchKind::real_board,
       scpi_reading(49988, 49988),
       {{"DVM 4.9988 V  "}, {" ON TARGET ", PanelLook::on_target}}},
      {"real, on target but still settling",
       BenchKind::real_board,
       scpi_reading(49988, std::nullopt),
       {{"DVM 4.9988 V  "}, {"SETTLING", PanelLook::dim}}},
      {"real, no reading yet",
       BenchKind::real_board,
       scpi_reading(std::nullopt, std::nullopt),
       {{"DVM -.----", PanelLook::dim}}},
      {"real, failing",
       BenchKind::real_board,
       scpi_reading(std::nullopt, std::nullopt, "DVM: no answer"),
       {{"DVM FAILING", PanelLook::warning}}},
      {"real, no meter given",
       BenchKind::real_board,
       no_meter(),
       {{"DVM NOT GIVEN: --dvm METER READS IT", PanelLook::dim}}},
      {"simulated with a SCPI meter, settled",
       BenchKind::simulated,
       scpi_reading(49977, 49977),
       {{"DVM 4.9977 V  "},
        {"-11 DIGITS  "},
        {"\x18"
         "57: 1 PgUp 43 \x19"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedBench state{};
    // The kind is set before anything is written, and SimulatedBench then works on this very
    // state. Its port writes are what route channel 0, on a real board's state as well.
    make_fresh_bench(state, Board::m517, c.kind);
    SimulatedBench bench(state);
    write_all(bench, testing::m517_unipolar_step(15, 255));
    std::vector<PanelPiece> expected{routed, target};
    expected.insert(expected.end(), c.rest.begin(), c.rest.end());
    EXPECT_EQ(asks_panel(state, program_asks(state), c.meter), expected);
  }
}

// A meter of both roles that measures the other one's quantity now shows no reading of this one.
TEST(AsksPanelTest, AMeterMeasuringTheOtherRoleShowsNoReading) {
  SharedBench state{};
  make_fresh_bench(state, Board::m539, BenchKind::real_board);
  SimulatedBench bench(state);
  write_all(bench, testing::m539_loop_step(0, 0));
  // A settled reading with no fault, so that measuring_other is the only thing left that can blank
  // it.
  RoleReading meter = scpi_reading(40003, 40003);
  meter.measuring_other = true;
  const std::vector<PanelPiece> panel = asks_panel(state, program_asks(state), meter);
  // Stops the test here on an empty panel, since back() on an empty vector is undefined.
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(panel.back(), (PanelPiece{"DAM -.----", PanelLook::dim}));
}

}  // namespace
}  // namespace trimbench
