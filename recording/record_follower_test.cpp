#include "recording/record_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "ports/testing/temp_dir.h"
#include "records/record_store.h"

namespace trimbench {
namespace {

using namespace std::chrono;
using Clock = SessionRecording::Clock;

class RecordFollowerTest : public ::testing::Test {
 protected:
  testing::TempDir folder;
  std::string path = folder.file("records.sqlite");

  std::unique_ptr<SessionRecording> recording(Board board) {
    return std::make_unique<SessionRecording>([this] { return RecordStore::open(path); }, board,
                                              RecordingPlan{"517-0042", "Ada", "bench-3", {}, {}},
                                              5, simulated_meters());
  }

  SessionRecord recorded(SessionRecording& recording) {
    recording.end(99);
    EXPECT_TRUE(recording.wait_ended(Clock::now() + seconds(20)));
    RecordStore store = RecordStore::open(path);
    return *store.session(*recording.status().session);
  }
};

std::optional<Observation> seen(std::int64_t reading, const std::optional<SeenReading>& bench) {
  if (!bench) {
    return std::nullopt;
  }
  return Observation{
      {reading, 4}, static_cast<Milliseconds>(bench->at.value_or(1000)), bench->trimmer_position};
}

// The first pass takes what the record held before the session; each later one what changed.
TEST_F(RecordFollowerTest, HandsOverEachReadingAsTheRecordTakesIt) {
  SimulatedBench bench(Board::m517);
  testing::write_all(bench, testing::m517_unipolar_step(15, 255));
  const StateHistory before = state_history(bench.state(), 0, CalibrationState::unipolar_voltage);
  ASSERT_TRUE(before.as_found);
  const auto session = recording(Board::m517);
  RecordFollower follower;
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  turn_trimmer(bench.state(), 0, Trimmer::unipolar_full_scale, -30);
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  ASSERT_TRUE(session->wait_for([](const RecordingStatus& s) { return s.readings_kept == 3; },
                                Clock::now() + seconds(20)));
  const StateHistory after = state_history(bench.state(), 0, CalibrationState::unipolar_voltage);
  const SessionRecord record = recorded(*session);
  const StateResult& state = record.states[0];
  EXPECT_EQ(state.as_found, seen(before.as_found->reading, before.as_found));
  EXPECT_EQ(state.as_left, seen(after.as_left->reading, after.as_left));
  EXPECT_EQ(state.as_left->trimmer_position, -30);
  EXPECT_NE(after.as_left->reading, before.as_found->reading);
  EXPECT_EQ(record.states[1].as_found, std::nullopt);
  EXPECT_EQ(record.states[1].as_left, std::nullopt);
  EXPECT_EQ(session->status().readings_kept, 3);
}

TEST_F(RecordFollowerTest, ARecordStartedAfreshEndsTheSession) {
  SimulatedBench bench(Board::m517);
  turn_trimmer(bench.state(), 0, Trimmer::unipolar_full_scale, 30);
  testing::write_all(bench, testing::m517_unipolar_step(15, 255));
  const auto session = recording(Board::m517);
  RecordFollower follower;
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  // As found again, with the trimmer centred.
  set_as_found(bench.state());
  EXPECT_FALSE(follower.follow(bench.state(), *session, 1000));
  restore_as_found(bench.state());
  EXPECT_FALSE(follower.follow(bench.state(), *session, 1000));
  // The readings handed over are those of the first board alone.
  ASSERT_TRUE(session->wait_for([](const RecordingStatus& s) { return s.readings_kept == 2; },
                                Clock::now() + seconds(20)));
  EXPECT_EQ(recorded(*session).states[0].as_left->trimmer_position, 30);
}

// A reading may be caught between its as found and its time, which is then still that of the
// record before it: it is taken once whole, with its own time, and is no new board.
TEST_F(RecordFollowerTest, AReadingStillBeingWrittenIsTakenOnceWhole) {
  SimulatedBench bench(Board::m517);
  testing::write_all(bench, testing::m517_unipolar_step(15, 255));
  StateRecord& record = bench.state().record[0][0];
  const Sighting left = load(record.as_left);
  const std::uint64_t before = load(record.found_at);
  store(record.as_left, Sighting{});
  const auto session = recording(Board::m517);
  RecordFollower follower;
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  store(record.found_at, before + 5);
  store(record.as_left, left);
  store(record.left_at, before + 5);
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  ASSERT_TRUE(session->wait_for([](const RecordingStatus& s) { return s.readings_kept == 2; },
                                Clock::now() + seconds(20)));
  EXPECT_EQ(recorded(*session).states[0].as_found->at, static_cast<Milliseconds>(before + 5));
}

// Each step of m517trim's sweep with the DVM routed, against what its code gives with no
// error: the unipolar sweep's last step is the calibration code, which counts only straight
// after the step before it; a bipolar step at the calibration point is none.
TEST_F(RecordFollowerTest, TakesTheSweepStepByStep) {
  SimulatedBench bench(Board::m517);
  const auto session = recording(Board::m517);
  RecordFollower follower;
  const auto step = [&](std::uint16_t code) {
    testing::write_all(bench, testing::m517_unipolar_step(static_cast<std::uint8_t>(code >> 8),
                                                          static_cast<std::uint8_t>(code & 255)));
    EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  };
  step(4095);  // the calibration point, before any sweep
  step(0);
  step(408);
  step(408);  // the same step seen twice is one reading
  step(3685);
  step(4095);
  step(4095);
  testing::write_all(bench, testing::m517_bipolar_step(8, 0));
  bench.state().channels[0].jumper = Jumper::bipolar;
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  const SessionRecord record = recorded(*session);
  std::vector<std::pair<int, std::string>> steps;
  for (const SweepReading& reading : record.sweep) {
    EXPECT_EQ(reading.channel, 0);
    EXPECT_EQ(reading.unit, "V");
    steps.emplace_back(reading.code, reading.nominal.text());
  }
  EXPECT_EQ(steps, (std::vector<std::pair<int, std::string>>{
                       {0, "0.0000"}, {408, "0.4980"}, {3685, "4.4983"}, {4095, "4.9988"}}));
  // The board's own error shows against the ideal line.
  EXPECT_NE(record.sweep.back().reading, record.sweep.back().nominal);
}

TEST_F(RecordFollowerTest, TheM539HasNoSweep) {
  SimulatedBench bench(Board::m539);
  const auto session = recording(Board::m539);
  RecordFollower follower;
  testing::write_all(bench, testing::m539_unipolar_step(1, 152));
  EXPECT_TRUE(follower.follow(bench.state(), *session, 1000));
  EXPECT_TRUE(recorded(*session).sweep.empty());
}

// A real board's record names the SCPI meter that took each settled reading, which the session
// takes whole, the last as the state's meter; a real trimmer's position is unknown, and its file
// holds no sweep.
TEST_F(RecordFollowerTest, HandsOverARealBoardsReadingsWithTheirMeter) {
  SharedBench board{};
  make_fresh_bench(board, Board::m517, BenchKind::real_board);
  SimulatedBench writes(board);
  testing::write_all(writes, testing::m517_unipolar_step(0, 0));
  const auto unipolar = CalibrationState::unipolar_voltage;
  record_real_reading(board, {0, unipolar, 49977, "HP,34401A,MY42,11-5-2", 2000});
  record_real_reading(board, {0, unipolar, 49988, "Keysight Technologies,34465A,MY9,A.03", 3000});
  const auto session = recording(Board::m517);
  RecordFollower follower;
  EXPECT_TRUE(follower.follow(board, *session, 1000));
  ASSERT_TRUE(session->wait_for([](const RecordingStatus& s) { return s.readings_kept == 2; },
                                Clock::now() + seconds(20)));
  const SessionRecord record = recorded(*session);
  EXPECT_EQ(record.states[0].as_found, (Observation{{49977, 4}, 2000, std::nullopt}));
  EXPECT_EQ(record.states[0].as_left, (Observation{{49988, 4}, 3000, std::nullopt}));
  EXPECT_TRUE(record.sweep.empty());
  std::vector<std::string> meters;
  for (const MeterIdentity& meter : record.meters) {
    meters.push_back(meter.role + " " + meter.maker + "|" + meter.model + "|" + meter.serial + "|" +
                     meter.firmware);
  }
  EXPECT_NE(std::find(meters.begin(), meters.end(), "DVM Keysight Technologies|34465A|MY9|A.03"),
            meters.end());
}

}  // namespace
}  // namespace trimbench

namespace trimbench {
namespace {

// The session starts at the first reading the record keeps a time of, whichever state it is.
TEST(FirstReadingTimeTest, IsTheEarliestAsFoundWithATime) {
  SimulatedBench bench(Board::m517);
  EXPECT_FALSE(first_reading_time(bench.state()));
  const std::uint64_t made = load(bench.state().header.made_at);
  testing::write_all(
      bench, testing::calibration_step(Board::m517, {0, CalibrationState::unipolar_voltage}));
  testing::write_all(bench,
                     testing::calibration_step(Board::m517, {3, CalibrationState::current_loop}));
  testing::write_all(bench,
                     testing::calibration_step(Board::m517, {5, CalibrationState::current_loop}));
  auto& records = bench.state().record;
  store(records[0][0].found_at, made + 3000);
  store(records[3][2].found_at, made + 2000);
  store(records[5][2].found_at, std::uint64_t{0});  // no time kept
  EXPECT_EQ(first_reading_time(bench.state()), made + 2000);
}

}  // namespace
}  // namespace trimbench
