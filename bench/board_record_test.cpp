#include "bench/board_record.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace trimbench
