/*
 * Runs the recorder against real SQLite files in a temporary folder and reads the results back
 * through a second RecordStore, so that only what reached the file counts. The tests cover a store
 * that works from the start, one whose folder does not exist yet, a disk that fills up and empties
 * again, and input that is refused before it can wait.
 */
#include "records/session_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ports/testing/temp_dir.h"
#include "records/records_error.h"
#include "records/testing/full_disk_vfs.h"
#include "records/testing/sample_session.h"

namespace trimbench {
namespace {

using testing::sample_start;

// The database path lies in a subfolder that the fixture does not create. Opening fails until a
// test makes the folder, which is how the tests switch the store from unreachable to working.
class SessionRecorderTest : public ::testing::Test {
 protected:
  testing::TempDir folder;
  std::string path = folder.file("later/records.sqlite");
  SessionRecorder::StoreOpener open_later = [this] { return RecordStore::open(path); };
  const Observation found{{49951, 4}, 1, -120};
  const Observation left{{49988, 4}, 2, 35};
};

TEST_F(SessionRecorderTest, WritesEachChangeAsItHappens) {
  // Made before the recorder, so the constructor's own flush already begins the session and gives
  // it an id.
  std::filesystem::create_directory(folder.file("later"));
  SessionRecorder recorder(open_later, sample_start());
  ASSERT_TRUE(recorder.id());
  RecordStore store = RecordStore::open(path);
  EXPECT_EQ(store.session(*recorder.id())->serial, "517-0042");

  recorder.as_found(0, "unipolar voltage", found);
  EXPECT_EQ(store.session(*recorder.id())->states[0].as_found, found);
  recorder.as_left(0, "unipolar voltage", left);
  EXPECT_EQ(store.session(*recorder.id())->states[0].as_left, left);
  const MeterIdentity meter{"DVM", "Maker", "M1", "S1", "F1", std::nullopt, ""};
  recorder.meter(meter);
  // Index 1, because the sample start already brings a meter of its own.
  EXPECT_EQ(store.session(*recorder.id())->meters[1], meter);
  // Channel 0 at code 4095, nominal 5.0, read as 4.9988.
  const SweepReading step{0, 4095, {50, 1}, {49988, 4}, "V"};
  recorder.sweep(step);
  EXPECT_EQ(store.session(*recorder.id())->sweep, std::vector<SweepReading>{step});
  recorder.end(testing::sample_time + 5);
  EXPECT_EQ(store.session(*recorder.id())->ended_at, testing::sample_time + 5);
  EXPECT_EQ(recorder.waiting(), 0u);
  EXPECT_FALSE(recorder.fault());
}

TEST_F(SessionRecorderTest, KeepsWhatCannotBeWrittenAndWritesItOnceTheStoreOpens) {
  SessionRecorder recorder(open_later, sample_start());
  const std::string cannot_open = "cannot open " + path + ": No such file or directory";
  // The constructor does not throw for a store that cannot be opened; it reports the failure as a
  // fault, and just the start waits.
  EXPECT_EQ(recorder.fault(), cannot_open);
  EXPECT_FALSE(recorder.id());
  EXPECT_EQ(recorder.waiting(), 1u);
  recorder.as_found(0, "unipolar voltage", found);
  // Fifty readings from 4.9900 to 4.9949 share one channel and state, so each replaces the one
  // before and the count does not grow.
  for (int turn = 0; turn < 50; ++turn) {
    recorder.as_left(0, "unipolar voltage", {{49900 + turn, 4}, turn, turn});
  }
  recorder.as_left(0, "unipolar voltage", left);
  recorder.end(testing::sample_time + 5);
  // Only the latest of each waits.
  EXPECT_EQ(recorder.waiting(), 4u);
  EXPECT_FALSE(recorder.flush());
  EXPECT_EQ(recorder.fault(), cannot_open);

  // The missing folder is all that changes. The same recorder then calls its opener again and
  // writes the start before the readings that need its id.
  std::filesystem::create_directory(folder.file("later"));
  EXPECT_TRUE(recorder.flush());
  EXPECT_FALSE(recorder.fault());
  EXPECT_EQ(recorder.waiting(), 0u);
  const SessionRecord session = *RecordStore::open(path).session(*recorder.id());
  EXPECT_EQ(session.states[0].as_found, found);
  // The last reading given, not one of the fifty it replaced.
  EXPECT_EQ(session.states[0].as_left, left);
  EXPECT_EQ(session.ended_at, testing::sample_time + 5);
}

TEST_F(SessionRecorderTest, WaitsOutAFullDiskWithoutLosingAChange) {
  testing::register_full_disk_vfs();
  const std::string file = folder.file("records.sqlite");
  SessionRecorder recorder([&] { return RecordStore::open_sqlite(file, testing::full_disk_vfs); },
                           sample_start());
  // Set after the recorder is built, so the session already has its id and only the readings wait.
  testing::set_disk_full(true);
  recorder.as_found(0, "unipolar voltage", found);
  recorder.as_found(0, "bipolar voltage", found);
  EXPECT_FALSE(recorder.flush());
  testing::set_disk_full(false);
  // There is space again, but the fault stays: it is cleared by a flush that writes everything,
  // not by the disk recovering.
  EXPECT_EQ(recorder.fault(), file + ": the disk is full");
  EXPECT_EQ(recorder.waiting(), 2u);
  // No explicit flush() is needed. This change triggers one, which writes the two waiting found
  // readings before the new left reading.
  recorder.as_left(0, "unipolar voltage", left);
  EXPECT_FALSE(recorder.fault());
  const SessionRecord session = *RecordStore::open(file).session(*recorder.id());
  EXPECT_EQ(session.states[0].as_found, found);
  EXPECT_EQ(session.states[1].as_found, found);
  EXPECT_EQ(session.states[0].as_left, left);
}

TEST_F(SessionRecorderTest, RefusesAtOnceWhatNoStoreWouldTake) {
  // Gives the message of a RecordsError, or a fixed text when nothing was thrown, so a missing
  // refusal fails the comparison with a readable difference.
  const auto failure = [](const std::function<void()>& work) -> std::string {
    try {
      work();
    } catch (const RecordsError& error) {
      return error.what();
    }
    return "no failure";
  };
  EXPECT_EQ(failure([&] { SessionRecorder(open_later, sample_start(std::string(100, 's'))); }),
            "the serial number has 100 characters; at most 64 are kept");
  // The folder is still missing, so this recorder has no open store; the refusals below have to
  // come from its own checks.
  SessionRecorder recorder(open_later, sample_start());
  EXPECT_EQ(failure([&] { recorder.as_found(3, "unipolar voltage", found); }),
            "the session has no state unipolar voltage of channel 3");
  // The newline in the name comes out as a backslash and an n, which keeps the message on one
  // line.
  EXPECT_EQ(failure([&] { recorder.as_left(0, "no such\nstate", found); }),
            "the session has no state no such\\nstate of channel 0");
  EXPECT_EQ(failure([&] {
              recorder.as_left(0, "unipolar voltage", {{1, 10}, 0, {}});
            }),
            "a reading is out of range: below a thousand million, nine decimals at most");
  EXPECT_EQ(failure([&] { recorder.meter({"", "", "", "", "", {}, ""}); }), "a meter has no role");
  EXPECT_EQ(failure([&] {
              recorder.sweep({0, 0, {0, 0}, {0, 0}, std::string(1, '\0')});
            }),
            "a sweep's unit holds a NUL character");
  // Still just the start: a refused change was thrown out before it entered a map, so it cannot
  // block later writes.
  EXPECT_EQ(recorder.waiting(), 1u);
}

}  // namespace
}  // namespace trimbench
