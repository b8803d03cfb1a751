#include "bench/program_asks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/simulated_bench.h"
#include "bench/testing/jig_routing.h"
#include "bench/testing/step_writes.h"

namespace trimbench {
namespace {

using testing::write_all;
using testing::Writes;

// Where the code is not the calibration point's, or the target would need the other reference,
// the writes cannot tell what the program asks: the bench claims no target and says what the
// code would read on each reference.
// The tests' calibration step of any channel asks what the program's would: that channel and
// state, with the state's target known.
TEST(ProgramAsksTest, TheTestsCalibrationStepAsksForItsChannelAndState) {
  for (const Board board : {Board::m517, Board::m539}) {
    SimulatedBench bench(board);
    for (const Connection connection : testing::every_connection(traits_of(board).channels)) {
      SCOPED_TRACE(std::string(traits_of(board).name) + " " + testing::connection_name(connection));
      testing::write_all(bench, testing::calibration_step(board, connection));
      testing::expect_routed(bench.state(), connection);
      const std::optional<ProgramAsks> asks = program_asks(bench.state());
      ASSERT_TRUE(asks);
      EXPECT_EQ(asks->channel, connection.channel);
      EXPECT_EQ(asks->state, connection.state);
      EXPECT_EQ(asks->code, calibration_code(board, connection.state));
    }
  }
}

TEST(ProgramAsksTest, ATargetThatTheWritesCannotTellIsNeverClaimed) {
  using Readings = std::vector<std::pair<int, std::string>>;
  const struct {
    std::string name;
    Board board;
    int reference;
    Writes writes;
    CalibrationState state;
    std::optional<std::string> target;
    Readings possible;
  } cases[] = {
      {"unipolar at full scale",
       Board::m539,
       5,
       testing::m539_unipolar_step(15, 255),
       CalibrationState::unipolar_voltage,
       "4.9988",
       {}},
      {"unipolar at full scale on the 10 V reference: the calibration point, or a set point",
       Board::m539,
       10,
       testing::m539_unipolar_step(15, 255),
       CalibrationState::unipolar_voltage,
       std::nullopt,
       {{5, "4.9988"}, {10, "9.9976"}}},
      {"code 2048: the 5 V point of the 10 V scale, or 2.5 V of the 5 V one",
       Board::m539,
       10,
       testing::m539_unipolar_step(8, 0),
       CalibrationState::unipolar_voltage,
       std::nullopt,
       {{5, "2.5000"}, {10, "5.0000"}}},
      {"bipolar zero on either reference",
       Board::m539,
       10,
       testing::m539_bipolar_step(8, 0),
       CalibrationState::bipolar_voltage,
       "0.0000",
       {}},
      {"bipolar at a set point",
       Board::m539,
       5,
       testing::m539_bipolar_step(7, 215),
       CalibrationState::bipolar_voltage,
       std::nullopt,
       {{5, "-0.1001"}, {10, "-0.2002"}}},
      {"the M-539's loop at code 0",
       Board::m539,
       5,
       testing::m539_loop_step(0, 0),
       CalibrationState::current_loop,
       "4.0000",
       {}},
      {"the loop at a set point",
       Board::m539,
       5,
       testing::m539_loop_step(0, 82),
       CalibrationState::current_loop,
       std::nullopt,
       {{0, "4.3203"}}},
      {"the M-517's loop falls to 4 mA at full scale",
       Board::m517,
       5,
       testing::m517_loop_step(15, 255),
       CalibrationState::current_loop,
       "4.0000",
       {}},
      {"a step of the M-517's voltage sweep",
       Board::m517,
       5,
       testing::m517_unipolar_step(1, 152),
       CalibrationState::unipolar_voltage,
       std::nullopt,
       {{5, "0.4980"}, {10, "0.9961"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedBench bench(c.board);
    apply_setting(bench.state(), ReferenceSetting{c.reference});
    write_all(bench, c.writes);
    const std::optional<ProgramAsks> asks = program_asks(bench.state());
    ASSERT_TRUE(asks);
    EXPECT_EQ(asks->channel, 0);
    EXPECT_EQ(asks->state, c.state);
    EXPECT_EQ(asks->target ? std::optional(digits_text(*asks->target)) : std::nullopt, c.target);
    EXPECT_EQ(asks->on_target().has_value(), c.target.has_value());
    if (c.target) {
      continue;
    }
    const PossibleReadings possible = possible_readings(c.board, asks->state, asks->code);
    Readings readings;
    for (std::size_t i = 0; i < possible.count; ++i) {
      readings.emplace_back(possible.readings[i].reference,
                            digits_text(possible.readings[i].reading));
    }
    EXPECT_EQ(readings, c.possible);
  }
}

// Bipolar on a unipolar state, with VR1-2 turned until the DVM reads 4.9988 V all the same.
TEST(ProgramAsksTest, AReadingWithTheOtherJumperNeverPassesForTheTarget) {
  SimulatedBench bench(Board::m517);
  SharedBench& state = bench.state();
  write_all(bench, testing::m517_unipolar_step(15, 255));
  apply_setting(state, JumperSetting{0, Jumper::bipolar});
  std::optional<ProgramAsks> asks;
  for (std::int32_t position = -trimmer_travel; position <= trimmer_travel; ++position) {
    apply_setting(state, TrimmerSetting{0, Trimmer::unipolar_full_scale, position});
    asks = program_asks(state);
    ASSERT_TRUE(asks);
    if (asks->reading == 49988) {
      break;
    }
  }
  ASSERT_EQ(asks->reading, 49988) << "a position reads the target with the other jumper";
  EXPECT_EQ(asks->target, 49988);
  EXPECT_FALSE(asks->jumper_fits);
  EXPECT_EQ(asks->jumper, Jumper::bipolar);
  EXPECT_EQ(asks->on_target(), false);

  // The loop needs no jumper.
  write_all(bench, testing::m517_loop_step(15, 255));
  asks = program_asks(state);
  ASSERT_TRUE(asks);
  EXPECT_EQ(asks->state, CalibrationState::current_loop);
  EXPECT_TRUE(asks->jumper_fits);
}

// In the last case each meter has just one output and would show a proper reading, yet two outputs
// are routed in all, so there is no single step to name. In the two-channel case 252 clears bits 0
// and 1 of 749, and 3 selects both channels.
TEST(ProgramAsksTest, NothingIsAskedUnlessExactlyOneOutputReachesAMeter) {
  const struct {
    std::string name;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
  } cases[] = {
      {"a fresh bench", {}},
      {"the loopback test's read-back closes many lines", {{748, 0}, {749, 0}, {672, 1}, {673, 0}}},
      {"two channels selected", {{749, 252}, {672, 3}, {673, 0}}},
      {"a voltage and a loop, each to its meter", {{749, 254}, {748, 0xef}, {672, 1}, {673, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedBench bench(Board::m517);
    for (const auto& [port, value] : c.writes) {
      bench.write(port, value);
    }
    EXPECT_FALSE(program_asks(bench.state()));
  }
}

// Every state of both boards as found: the band that the status gives is every position around
// the nearest that reads the target, and the turn goes to its middle, so that a step of drift
// either way still reads the target.
TEST(ProgramAsksTest, TheStatusTurnGoesToTheMiddleOfTheNearestBandThatReadsTheTarget) {
  for (const Board board : {Board::m517, Board::m539}) {
    SimulatedBench bench(board);
    SharedBench& state = bench.state();
    for (int channel = 0; channel < traits_of(board).channels; ++channel) {
      for (const CalibrationState calibration : calibration_states) {
        SCOPED_TRACE(std::string(traits_of(board).name) + " channel " + std::to_string(channel) +
                     " " + std::string(calibration_state_name(calibration)));
        const StateStatus before = state_status(state, channel, calibration);
        ASSERT_FALSE(before.on_target()) << "as found, no state reads its target";
        ASSERT_TRUE(before.reachable);
        const Trimmer trimmer = calibration_point(calibration).trimmer;
        const auto reads_target = [&](std::int32_t position) {
          apply_setting(state, TrimmerSetting{channel, trimmer, position});
          return state_status(state, channel, calibration).on_target();
        };
        EXPECT_GE(before.target_last - before.target_first, 2) << "a band a few steps wide";
        EXPECT_FALSE(reads_target(before.target_first - 1));
        EXPECT_FALSE(reads_target(before.target_last + 1));
        for (std::int32_t at = before.target_first; at <= before.target_last; ++at) {
          EXPECT_TRUE(reads_target(at)) << at;
        }
        const std::int32_t middle = (before.target_first + before.target_last) / 2;
        EXPECT_EQ(before.trimmer_position + before.fine_steps, middle);
        // No position nearer the trimmer, on the way there, reads the target.
        const std::int32_t toward = before.fine_steps > 0 ? 1 : -1;
        const std::int32_t near_edge = toward > 0 ? before.target_first : before.target_last;
        for (std::int32_t at = before.trimmer_position; at != near_edge; at += toward) {
          ASSERT_FALSE(reads_target(at)) << at;
        }
        apply_setting(state, TrimmerSetting{channel, trimmer, middle});
        const StateStatus after = state_status(state, channel, calibration);
        EXPECT_EQ(after.fine_steps, 0);
        EXPECT_EQ(after.target_first, before.target_first);
        EXPECT_EQ(after.target_last, before.target_last);
        apply_setting(state, TrimmerSetting{channel, trimmer, 0});
      }
    }
  }
}

// Readings of a digit a fine step that read the target at one position only: the last of the
// travel is within it, and beyond either end the turn goes to the end nearer the target.
TEST(ProgramAsksTest, TheTurnToTheTargetStaysWithinTheTravel) {
  const struct {
    std::string name;
    std::int32_t position;
    std::int32_t reads_target_at;
    std::int32_t fine_steps;
    bool reachable;
  } cases[] = {
      {"within the travel", 0, 1200, 1200, true},
      {"at the last position", 4000, trimmer_travel, 1000, true},
      {"at the first position", -4000, -trimmer_travel, -1000, true},
      {"beyond the last", 0, trimmer_travel + 1000, trimmer_travel, false},
      {"beyond the first", 1000, -trimmer_travel - 1000, -trimmer_travel - 1000, false},
      // Too far to look for: no turn at all.
      {"far beyond the last", 0, 5 * trimmer_travel, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr Digits target = 49988;
    const auto reading_at = [&c](std::int32_t at) { return target + at - c.reads_target_at; };
    const double off = (target - reading_at(c.position)) * meter_resolution;
    const TurnToTarget turn = turn_to_target(c.position, target, meter_resolution, off, reading_at);
    EXPECT_EQ(turn.fine_steps, c.fine_steps);
    EXPECT_EQ(turn.reachable, c.reachable);
  }
  // A trimmer that moves nothing never reaches another reading, nor tells which way it lies.
  for (const double off : {10 * meter_resolution, 0.0}) {
    const TurnToTarget still = turn_to_target(0, 49988, 0, off, [](std::int32_t) { return 49978; });
    EXPECT_EQ(still.fine_steps, 0) << off;
    EXPECT_FALSE(still.reachable) << off;
  }
}

// What a record may hold of each state: the calibration point's reading with its trimmer and
// its component at either end, 8000 fine steps either way; on either board, any reference.
TEST(ProgramAsksTest, TheReadingsThatEachCalibrationPointCanGive) {
  for (const Board board : {Board::m517, Board::m539}) {
    SCOPED_TRACE(traits_of(board).name);
    const DigitsRange unipolar = calibration_readings(board, CalibrationState::unipolar_voltage);
    EXPECT_EQ(unipolar.lowest, 48388) << "4.99878 V less 3.2 %";
    EXPECT_EQ(unipolar.highest, 51587);
    const DigitsRange bipolar = calibration_readings(board, CalibrationState::bipolar_voltage);
    EXPECT_EQ(bipolar.lowest, -1600);
    EXPECT_EQ(bipolar.highest, 1600);
    const DigitsRange loop = calibration_readings(board, CalibrationState::current_loop);
    EXPECT_EQ(loop.lowest, 38400);
    EXPECT_EQ(loop.highest, 41600);
  }
}

TEST(ProgramAsksTest, DigitsReadAsTheMeterShowsThem) {
  for (const auto& [digits, text] :
       std::initializer_list<std::pair<Digits, std::string>>{{49988, "4.9988"},
                                                             {0, "0.0000"},
                                                             {-5, "-0.0005"},
                                                             {-100000, "-10.0000"},
                                                             {40000, "4.0000"}}) {
    EXPECT_EQ(digits_text(digits), text);
    // Ties the text to the meter's own formatting, so that equal digits and equal displayed text
    // mean the same thing.
    EXPECT_EQ(digits_text(digits), reading_text(digits * meter_resolution));
  }
  // 49987.8 digits round up to 49988, and -0.4 of a digit becomes 0.
  EXPECT_EQ(digits_of(4.99878), 49988);
  EXPECT_EQ(digits_of(-0.00004), 0);
}

}  // namespace
}  // namespace trimbench
