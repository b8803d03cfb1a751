#include "bench/board_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "bench/bench_file.h"
#include "bench/board_model.h"
#include "bench/jig.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"

namespace trimbench {
namespace {

using testing::m517_bipolar_step;
using testing::m517_unipolar_step;
using testing::write_all;

// Channel 0 of an M-517, trimmed by hand while a program routes its states.
struct M517Bench {
  SharedBench& state() { return bench.state(); }
  StateHistory history(int channel, CalibrationState calibration) {
    return state_history(state(), channel, calibration);
  }
  Digits reading() { return program_asks(state())->reading; }
  void step(const testing::Writes& writes) { write_all(bench, writes); }

  SimulatedBench bench{Board::m517};
};

std::uint64_t fixed_time() {
  return 1'000'000;
}

TEST(BoardRecordTest, AStateKeepsItsFirstReadingAndItsLast) {
  M517Bench run;
  run.step(m517_unipolar_step(15, 255));
  const Digits found = run.reading();
  const StateHistory first = run.history(0, CalibrationState::unipolar_voltage);
  ASSERT_TRUE(first.as_found);
  EXPECT_EQ(first.as_found->reading, found);
  EXPECT_EQ(first.as_found->trimmer_position, 0);
  EXPECT_GT(first.as_found->at, 0U);
  ASSERT_TRUE(first.as_left);
  EXPECT_EQ(first.as_left->reading, found);

  apply_setting(run.state(), TrimmerTurn{0, Trimmer::unipolar_full_scale, 25});
  const StateHistory turned = run.history(0, CalibrationState::unipolar_voltage);
  EXPECT_EQ(turned.as_found->reading, found);
  EXPECT_EQ(turned.as_found->trimmer_position, 0);
  EXPECT_NEAR(turned.as_left->reading, found + 5, 1) << "a fine step is a fifth of a digit";
  EXPECT_EQ(turned.as_left->trimmer_position, 25);
  EXPECT_GE(turned.as_left->at, turned.as_found->at);

  // Nothing else was routed.
  EXPECT_FALSE(run.history(0, CalibrationState::bipolar_voltage).as_found);
  EXPECT_FALSE(run.history(1, CalibrationState::unipolar_voltage).as_found);
}

// The program rewrites the same bytes on every pass while the operator turns: the record is
// written when a reading or the trimmer moves, and not otherwise.
TEST(BoardRecordTest, TheRecordIsWrittenOnlyWhenAReadingOrItsTrimmerMoves) {
  M517Bench run;
  run.step(m517_unipolar_step(15, 255));
  const std::uint64_t changes = load(run.state().changes);
  const StateHistory before = run.history(0, CalibrationState::unipolar_voltage);
  for (int pass = 0; pass < 10; ++pass) {
    run.step(m517_unipolar_step(15, 255));
  }
  EXPECT_EQ(load(run.state().changes), changes);
  EXPECT_FALSE(note_reading(run.state(), fixed_time));
  EXPECT_EQ(run.history(0, CalibrationState::unipolar_voltage).as_left->at, before.as_left->at);

  // A turn that the reading does not show still moves the trimmer of record.
  apply_setting(run.state(), TrimmerSetting{0, Trimmer::unipolar_full_scale, 1});
  const StateHistory turned = run.history(0, CalibrationState::unipolar_voltage);
  EXPECT_EQ(turned.as_left->trimmer_position, 1);
  store(run.state().record[0][0].left_at, std::uint64_t{0});
  EXPECT_FALSE(note_reading(run.state(), fixed_time));
  apply_setting(run.state(), TrimmerSetting{0, Trimmer::unipolar_full_scale, 2});
  EXPECT_EQ(run.history(0, CalibrationState::unipolar_voltage).as_left->trimmer_position, 2);
  EXPECT_GT(run.history(0, CalibrationState::unipolar_voltage).as_left->at, 0U);
}

// Whichever of the jig's ports a program writes last to route a state, that write takes the
// reading into the record: every relay and meter-select port of both boards counts.
TEST(BoardRecordTest, EveryJigPortWrittenLastTakesTheRoutedReading) {
  for (const Board board : {Board::m517, Board::m539}) {
    const JigWiring& jig = jig_of(board);
    for (int channel = 0; channel < traits_of(board).channels; ++channel) {
      for (const CalibrationState state : calibration_states) {
        const testing::Writes step = testing::calibration_step(board, {channel, state});
        // After the code's two registers, the jig's ports.
        for (std::size_t last = 2; last < step.size(); ++last) {
          const std::uint16_t port = step[last].first;
          const bool jig_port = std::find(jig.relay_ports.begin(), jig.relay_ports.end(), port) !=
                                    jig.relay_ports.end() ||
                                std::find(jig.select_ports.begin(), jig.select_ports.end(), port) !=
                                    jig.select_ports.end();
          ASSERT_TRUE(jig_port) << port;
          SCOPED_TRACE(std::string(traits_of(board).key) + " channel " + std::to_string(channel) +
                       " " + std::string(calibration_state_name(state)) + ", port " +
                       std::to_string(port) + " last");
          SimulatedBench bench(board);
          if (state == CalibrationState::bipolar_voltage) {
            move_jumper(bench.state(), channel);
          }
          testing::Writes writes = step;
          writes.erase(writes.begin() + static_cast<std::ptrdiff_t>(last));
          writes.push_back(step[last]);
          testing::write_all(bench, writes);
          EXPECT_TRUE(state_history(bench.state(), channel, state).as_found);
        }
      }
    }
  }
}

// Only a reading taken as the state is meant to be taken is kept: not with the other jumper,
// and not the reading of the state before while the program writes the next state's code and
// has not yet routed it.
TEST(BoardRecordTest, OnlyReadingsOfTheCalibrationPointWithItsJumperAreKept) {
  M517Bench run;
  run.step(m517_unipolar_step(15, 255));
  const StateHistory unipolar = run.history(0, CalibrationState::unipolar_voltage);
  run.step(m517_bipolar_step(8, 0));  // 2048 goes out while the unipolar way is still routed
  EXPECT_EQ(run.history(0, CalibrationState::unipolar_voltage).as_left->reading,
            unipolar.as_left->reading);
  EXPECT_EQ(run.history(0, CalibrationState::unipolar_voltage).as_left->at, unipolar.as_left->at);
  EXPECT_FALSE(run.history(0, CalibrationState::bipolar_voltage).as_found)
      << "the jumper is still at 2-3";

  apply_setting(run.state(), JumperSetting{0, Jumper::bipolar});
  const StateHistory bipolar = run.history(0, CalibrationState::bipolar_voltage);
  ASSERT_TRUE(bipolar.as_found);
  EXPECT_EQ(bipolar.as_found->reading, run.reading());

  // The sweep's codes are not the calibration point's.
  run.step(m517_unipolar_step(15, 255));
  apply_setting(run.state(), JumperSetting{0, Jumper::unipolar});
  const StateHistory back = run.history(0, CalibrationState::unipolar_voltage);
  run.step(m517_unipolar_step(1, 152));
  EXPECT_EQ(run.history(0, CalibrationState::unipolar_voltage).as_left->reading,
            back.as_left->reading);
}

// The voltage sweep routes a channel and then writes its codes: the calibration code, written
// to a channel that the jig routes already, is a reading of record, as found and as left.
TEST(BoardRecordTest, ACalibrationCodeWrittenToARoutedChannelIsKept) {
  M517Bench run;
  run.step(m517_unipolar_step(0, 0));
  EXPECT_FALSE(run.history(0, CalibrationState::unipolar_voltage).as_found)
      << "code 0 is no calibration point";
  run.step({{704, 15}, {705, 255}});
  const StateHistory found = run.history(0, CalibrationState::unipolar_voltage);
  ASSERT_TRUE(found.as_found);
  EXPECT_EQ(found.as_found->reading, run.reading());

  run.step({{704, 0}, {705, 0}});
  apply_setting(run.state(), TrimmerSetting{0, Trimmer::unipolar_full_scale, 30});
  EXPECT_EQ(run.history(0, CalibrationState::unipolar_voltage).as_left->trimmer_position, 0)
      << "no reading of record at code 0";
  run.step({{704, 15}, {705, 255}});
  const StateHistory left = run.history(0, CalibrationState::unipolar_voltage);
  EXPECT_EQ(left.as_found->trimmer_position, 0);
  ASSERT_TRUE(left.as_left);
  EXPECT_EQ(left.as_left->trimmer_position, 30);
  EXPECT_EQ(left.as_left->reading, run.reading());
}

TEST(BoardRecordTest, AsFoundStartsTheRecordAfresh) {
  M517Bench run;
  run.step(m517_bipolar_step(8, 0));
  apply_setting(run.state(), JumperSetting{0, Jumper::bipolar});
  run.step(m517_unipolar_step(15, 255));
  apply_setting(run.state(), JumperSetting{0, Jumper::unipolar});
  apply_setting(run.state(), TrimmerTurn{0, Trimmer::unipolar_full_scale, 40});
  ASSERT_TRUE(run.history(0, CalibrationState::bipolar_voltage).as_found);
  set_as_found(run.state());
  EXPECT_FALSE(run.history(0, CalibrationState::bipolar_voltage).as_found);
  EXPECT_FALSE(run.history(0, CalibrationState::bipolar_voltage).as_left);
  // The unipolar way is routed still, and its reading as found again is the first of the new
  // record.
  const StateHistory unipolar = run.history(0, CalibrationState::unipolar_voltage);
  ASSERT_TRUE(unipolar.as_found);
  EXPECT_EQ(unipolar.as_found->trimmer_position, 0);
  EXPECT_EQ(unipolar.as_found->reading, run.reading());
}

// Only a time that ISO 8601 writes with a four-digit year is a time of the record: the clock
// outside 1970 to 9999 gives none, never a number taken for a date thousands of years away.
TEST(BoardRecordTest, TheClockOutside1970To9999GivesNoTime) {
  const std::chrono::sys_time<std::chrono::milliseconds> epoch{};
  EXPECT_EQ(record_time(epoch - std::chrono::days(1)), no_time);
  EXPECT_EQ(record_time(epoch - std::chrono::milliseconds(1)), no_time);
  EXPECT_EQ(record_time(epoch + std::chrono::milliseconds(1)), 1U);
  const auto last_of_9999 = epoch + std::chrono::milliseconds(latest_time);
  EXPECT_EQ(record_time(last_of_9999), latest_time);
  EXPECT_EQ(record_time(last_of_9999 + std::chrono::milliseconds(1)), no_time);
  EXPECT_EQ(utc_text(latest_time), "9999-12-31T23:59:59.999Z");
  EXPECT_EQ(utc_text(1), "1970-01-01T00:00:00.001Z");
  EXPECT_EQ(utc_text(no_time), std::nullopt);
  EXPECT_EQ(utc_text(latest_time + 1), std::nullopt);
}

std::uint64_t no_clock() {
  return no_time;
}

std::uint64_t far_clock() {
  return latest_time + 1;
}

std::uint64_t last_clock() {
  return latest_time;
}

std::uint64_t clock_at_2000() {
  return 2'000'000;
}

std::uint64_t clock_at_1000() {
  return 1'000'000;
}

// Where it is made, a time the record cannot take is none: the clock before 1970 or past 9999,
// or before the bench was made; the moment it was made, and the last of 9999, are times.
TEST(BoardRecordTest, AReadingKeepsNoTimeRatherThanAFalseOne) {
  const struct {
    MillisecondClock clock;
    std::uint64_t made_at;
    std::optional<std::uint64_t> at;
  } cases[] = {
      {no_clock, clock_at_2000(), std::nullopt},
      {far_clock, clock_at_2000(), std::nullopt},
      {clock_at_1000, clock_at_2000(), std::nullopt},
      {clock_at_1000, clock_at_1000(), clock_at_1000()},
      {last_clock, clock_at_2000(), latest_time},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock());
    M517Bench run;
    store(run.state().header.made_at, c.made_at);
    run.step(m517_unipolar_step(15, 255));
    store(run.state().record[0][0].as_found, Sighting{});
    store(run.state().record[0][0].as_left, Sighting{});
    ASSERT_TRUE(note_reading(run.state(), c.clock));
    const StateHistory history = run.history(0, CalibrationState::unipolar_voltage);
    ASSERT_TRUE(history.as_found && history.as_left);
    EXPECT_EQ(history.as_found->at, c.at);
    EXPECT_EQ(history.as_left->at, c.at);
  }
}

// As left is never earlier than as found: where the clock has gone back, as found is stamped
// again with as left's time, and marked so.
TEST(BoardRecordTest, AsFoundIsStampedAgainWhenTheClockGoesBack) {
  M517Bench run;
  run.step(m517_bipolar_step(8, 0));
  apply_setting(run.state(), JumperSetting{0, Jumper::bipolar});
  store(run.state().record[0][1].as_found, Sighting{});
  store(run.state().record[0][1].as_left, Sighting{});
  ASSERT_TRUE(note_reading(run.state(), clock_at_2000));
  EXPECT_FALSE(run.history(0, CalibrationState::bipolar_voltage).as_found->restamped);
  const std::uint32_t before = restamped_states(run.state());
  EXPECT_EQ(before, 0U);

  apply_setting(run.state(), TrimmerSetting{0, Trimmer::bipolar_zero, 7});
  store(run.state().record[0][1].as_left, Sighting{});
  ASSERT_TRUE(note_reading(run.state(), clock_at_1000));
  const StateHistory history = run.history(0, CalibrationState::bipolar_voltage);
  EXPECT_EQ(history.as_found->at, clock_at_1000());
  EXPECT_EQ(history.as_left->at, clock_at_1000());
  EXPECT_TRUE(history.as_found->restamped);
  EXPECT_FALSE(history.as_left->restamped);
  EXPECT_EQ(history.as_found->trimmer_position, 0) << "as found is still the first reading";
  EXPECT_EQ(restamped_states(run.state()), 1U << 1);
  EXPECT_EQ(restamp_notice(before, restamped_states(run.state())),
            "the clock went back: VR1-1's as found is stamped again with its as left's time");
  EXPECT_EQ(restamp_notice(restamped_states(run.state()), restamped_states(run.state())),
            std::nullopt)
      << "told once";

  // A clock that goes on again leaves as found as it is.
  apply_setting(run.state(), TrimmerSetting{0, Trimmer::bipolar_zero, 8});
  store(run.state().record[0][1].as_left, Sighting{});
  ASSERT_TRUE(note_reading(run.state(), clock_at_2000));
  EXPECT_EQ(run.history(0, CalibrationState::bipolar_voltage).as_found->at, clock_at_1000());
  EXPECT_EQ(run.history(0, CalibrationState::bipolar_voltage).as_left->at, clock_at_2000());
}

// A time may lie a day past the clock, for a clock set back meanwhile, and not a moment more.
TEST(BoardRecordTest, ARecordTimeMayLieADayPastTheClockAndNoMore) {
  constexpr std::uint64_t now = 1'700'000'000'000;
  constexpr std::uint64_t day = 86'400'000;
  M517Bench run;
  run.step(m517_unipolar_step(15, 255));
  ASSERT_TRUE(run.history(0, CalibrationState::unipolar_voltage).as_left);
  store(run.state().record[0][0].found_at, now);
  store(run.state().record[0][0].left_at, now + day);
  EXPECT_EQ(unfit_history(run.state(), now), std::nullopt);
  store(run.state().record[0][0].left_at, now + day + 1);
  EXPECT_EQ(unfit_history(run.state(), now),
            "held VR1-2's as left at 2023-11-15T22:13:20.001Z, far in the future");
}

}  // namespace
}  // namespace trimbench

namespace trimbench {
namespace {

// A real board's record takes a real meter's settled readings: the first as found, then as left
// whatever differs in its reading or its meter, each with the meter's name and its time.
TEST(RealBoardRecordTest, KeepsTheFirstReadingAndEachThatDiffersWithItsMeterAndTime) {
  SharedBench file{};
  make_fresh_bench(file, Board::m539, BenchKind::real_board);
  const auto loop = CalibrationState::current_loop;
  struct Case {
    Digits reading;
    std::string meter;
    std::uint64_t at;
    RecordedReading recorded;
  };
  const std::string meter = "HP,34401A,MY123";
  const Case cases[] = {
      {39990, meter, 100, {true, true}},
      {39990, meter, 200, {false, false}},
      {40001, meter, 300, {false, true}},
      {40001, "Keysight Technologies,34465A,MY9", 400, {false, true}},
      {40001, "Keysight Technologies,34465A,MY9", 500, {false, false}},
  };
  const std::uint64_t changes = file.changes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(record_real_reading(file, {3, loop, c.reading, c.meter, c.at}), c.recorded);
  }
  const StateHistory history = state_history(file, 3, loop);
  ASSERT_TRUE(history.as_found && history.as_left);
  EXPECT_EQ(history.as_found->reading, 39990);
  EXPECT_EQ(history.as_found->meter, meter);
  EXPECT_EQ(history.as_found->at, 100U);
  EXPECT_EQ(history.as_left->reading, 40001);
  EXPECT_EQ(history.as_left->meter, "Keysight Technologies,34465A,MY9");
  EXPECT_EQ(history.as_left->at, 400U);
  EXPECT_EQ(history.as_left->trimmer_position, 0);
  EXPECT_EQ(file.changes, changes + 3) << "each reading written tells the views";
  EXPECT_FALSE(state_history(file, 3, CalibrationState::unipolar_voltage).as_found);
  EXPECT_FALSE(state_history(file, 2, loop).as_found);
}

// A name longer than the record keeps is cut, and the same name again is no new meter.
TEST(RealBoardRecordTest, ANameTooLongIsCutAndStaysTheSameMeter) {
  SharedBench file{};
  make_fresh_bench(file, Board::m517, BenchKind::real_board);
  const std::string long_name = std::string(40, 'M') + "," + std::string(40, 'S');
  const auto unipolar = CalibrationState::unipolar_voltage;
  EXPECT_TRUE(record_real_reading(file, {0, unipolar, 49988, long_name, 1}).as_left);
  EXPECT_FALSE(record_real_reading(file, {0, unipolar, 49988, long_name, 2}).as_left);
  EXPECT_EQ(state_history(file, 0, unipolar).as_left->meter, long_name.substr(0, 63))
      << "a name is kept to 63 characters, the field's room beside its end";
  EXPECT_EQ(unfit_record(file, {Board::m517, BenchKind::real_board}), std::nullopt);
}

// A real meter reads whatever the real board gives, so a reading no model could give stays in a
// real board's record, where it would make a simulated bench's unfit; a time before the file was
// made, or past 9999, is none rather than a false one.
TEST(RealBoardRecordTest, AReadingNoModelGivesIsKeptAndAFalseTimeIsNone) {
  SharedBench file{};
  make_fresh_bench(file, Board::m517, BenchKind::real_board);
  file.header.made_at = 1'000'000;
  const auto unipolar = CalibrationState::unipolar_voltage;
  record_real_reading(file, {0, unipolar, 120'000, "HP,34401A,0", 999'999});
  record_real_reading(file, {0, unipolar, 119'000, "HP,34401A,0", latest_time + 1});
  record_real_reading(file, {1, unipolar, 49'988, "HP,34401A,0", 1'000'000});
  EXPECT_EQ(unfit_record(file, {Board::m517, BenchKind::real_board}), std::nullopt);
  const StateHistory beyond = state_history(file, 0, unipolar);
  ASSERT_TRUE(beyond.as_found && beyond.as_left);
  EXPECT_EQ(beyond.as_found->reading, 120'000);
  EXPECT_EQ(beyond.as_found->at, std::nullopt);
  EXPECT_EQ(beyond.as_left->reading, 119'000);
  EXPECT_EQ(beyond.as_left->at, std::nullopt);
  EXPECT_EQ(state_history(file, 1, unipolar).as_found->at, 1'000'000U);

  SharedBench simulated{};
  make_fresh_bench(simulated, Board::m517);
  simulated.record[0][0].as_found = {120'000, 0, 1, 0};
  EXPECT_NE(unfit_record(simulated, Board::m517), std::nullopt);
}

}  // namespace
}  // namespace trimbench
