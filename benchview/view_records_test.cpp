#include "benchview/view_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/board_record.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "ports/testing/temp_dir.h"
#include "records/record_store.h"

namespace trimbench {
namespace {

constexpr Milliseconds now = 1'769'868'309'250;

class ViewRecordsTest : public ::testing::Test {
 protected:
  void step(CalibrationState state) {
    testing::write_all(bench_, testing::calibration_step(Board::m517, {0, state}));
  }

  // The line once every reading handed over is in the store.
  RecordsLine line_once_kept(int readings) {
    for (int tries = 0; tries < 2000; ++tries) {
      records_.follow(bench_.state(), now);
      SessionRecording* recording = records_.recording();
      if (recording != nullptr &&
          recording->wait_for(
              [readings](const RecordingStatus& status) {
                return status.readings_kept == readings;
              },
              SessionRecording::Clock::now() + std::chrono::milliseconds(10))) {
        return records_.line();
      }
    }
    return records_.line();
  }

  std::vector<SessionRecord> sessions() {
    RecordStore store = RecordStore::open(path_);
    std::vector<SessionRecord> all;
    for (const SessionSummary& summary : store.history()) {
      all.push_back(*store.session(summary.id));
    }
    return all;
  }

  testing::TempDir data_;
  std::string path_ = data_.file("records.sqlite");
  SimulatedBench bench_{Board::m517};
  ViewRecords records_{RecordsSettings{}, record_location(path_), Board::m517};
};

// A serial number too long for the row is cut with "~", and what the screen cannot show is "?".
TEST_F(ViewRecordsTest, TheLineNamesTheSerialNumberAsTheRowHasRoomForIt) {
  EXPECT_EQ(records_.line(), (RecordsLine{"NOT RECORDED (S)", false}));
  EXPECT_EQ(records_.start("0123456789abcdefgh", bench_.state(), now),
            "recording M-517 0123456789abcde~ from now");
  EXPECT_EQ(line_once_kept(0), (RecordsLine{"RECORDING 0123456789abcde~: 0 kept", false}));
  EXPECT_EQ(records_.start("0123456789abcdef", bench_.state(), now),
            "recording M-517 0123456789abcdef from now");
  EXPECT_EQ(records_.start("517\n\xc3\xa9", bench_.state(), now),
            "recording M-517 517??? from now");
  EXPECT_FALSE(records_.finish(now + 1000));
}

// What the bench's record holds already is the session's from its start, and a new serial number
// ends the session before it.
TEST_F(ViewRecordsTest, ASessionTakesTheRecordAsItStandsAndTheNextEndsIt) {
  step(CalibrationState::unipolar_voltage);
  records_.start("517-1", bench_.state(), now);
  EXPECT_EQ(line_once_kept(2).text, "RECORDING 517-1: 2 kept");
  records_.start("517-2", bench_.state(), now + 5000);
  EXPECT_EQ(line_once_kept(2).text, "RECORDING 517-2: 2 kept");
  EXPECT_FALSE(records_.finish(now + 9000));
  const std::vector<SessionRecord> all = sessions();
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[1].serial, "517-1");
  EXPECT_EQ(all[1].ended_at, now + 5000);
  EXPECT_EQ(all[0].serial, "517-2");
  EXPECT_EQ(all[0].ended_at, now + 9000);
}

// The board set back as found is another board's record: the session ends, and nothing more is
// recorded until the next serial number.
TEST_F(ViewRecordsTest, TheBoardSetBackAsFoundEndsTheSession) {
  step(CalibrationState::unipolar_voltage);
  records_.start("517-1", bench_.state(), now);
  line_once_kept(2);
  set_as_found(bench_.state());
  step(CalibrationState::current_loop);
  EXPECT_EQ(records_.follow(bench_.state(), now + 7000),
            "the board is set back as found: session 1 of 517-1 ends; S takes the next board's "
            "serial number");
  EXPECT_EQ(records_.recording(), nullptr);
  EXPECT_EQ(records_.line().text, "NOT RECORDED (S)");
  EXPECT_FALSE(records_.finish(now + 9000));
  const std::vector<SessionRecord> all = sessions();
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].ended_at, now + 7000);
}

// A serial number the records cannot keep is refused with the line that says why.
TEST_F(ViewRecordsTest, ASerialNumberTheRecordsCannotKeepIsRefused) {
  EXPECT_EQ(records_.start(std::string(65, '5'), bench_.state(), now),
            "the serial number has 65 characters; at most 64 are kept");
  EXPECT_EQ(records_.recording(), nullptr);
}

}  // namespace
}  // namespace trimbench
