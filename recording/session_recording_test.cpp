/*
 * Runs a SessionRecording against a store in a temporary folder and checks what reaches it. A test
 * hands over readings on its own thread while the recording's thread writes them, so nothing may
 * be checked before wait_for() or wait_ended() has seen the status it needs. The stored session is
 * then read through a second RecordStore on the same path, which shows what was written and not
 * what the recording holds in memory. The failure tests give the store a path or a text it must
 * refuse, and follow the fault in the status.
 */
#include "recording/session_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "ports/testing/temp_dir.h"
#include "records/record_store.h"

namespace trimbench {
namespace {

using namespace std::chrono;
using Clock = SessionRecording::Clock;

// Used where the store fails at first, so that the next try comes after a millisecond instead of
// the usual second.
constexpr milliseconds quick_retry{1};
// The longest a wait may last, not a delay: a wait ends as soon as its condition holds, so only a
// failing test takes the 20 seconds.
const auto patience = seconds(20);

// The order of the members matters: path is made from folder, so folder has to come first.
class SessionRecordingTest : public ::testing::Test {
 protected:
  // The first of the two meter entries comes back with the DVM and the second, which is empty,
  // with the DAM.
  RecordingPlan plan{"517-0042",
                     "Ada",
                     "bench-3",
                     DecisionRule{},
                     {{{year{2027} / 3 / 1, "5 uV"}, {std::nullopt, ""}}}};
  testing::TempDir folder;
  std::string path = folder.file("records.sqlite");
  // Reads path at each call, so a test may point it elsewhere, but only before it makes its
  // recording: after that the writer's thread may be reading path.
  SessionRecorder::StoreOpener open_store = [this] { return RecordStore::open(path); };

  // Call end() first, or the wait runs out. EXPECT_TRUE stands here because the ASSERT macros only
  // work in functions that return nothing.
  SessionRecord recorded(const SessionRecording& recording) {
    EXPECT_TRUE(recording.wait_ended(Clock::now() + patience));
    RecordStore store = RecordStore::open(path);
    return *store.session(*recording.status().session);
  }
};

// The reading is a count of ten-thousandths: 49951 comes back from the store as {49951, 4}, which
// is 4.9951.
const BenchObservation found{
    0, CalibrationState::unipolar_voltage, 49951, 10, -120, simulated_meter_name()};
const BenchObservation left{
    0, CalibrationState::unipolar_voltage, 49988, 20, 35, simulated_meter_name()};

TEST_F(SessionRecordingTest, WritesTheSessionAsItHappens) {
  SessionRecording recording(open_store, Board::m517, plan, 5, simulated_meters());
  recording.as_found(found);
  recording.as_left(left);
  recording.sweep(SweepStep{0, 408, 4980, 4983, simulated_meter_name()});
  // As found, as left and sweep count one each, which makes 3. Waiting before end() shows that
  // readings are stored while the session is still open.
  ASSERT_TRUE(
      recording.wait_for([](const RecordingStatus& status) { return status.readings_kept == 3; },
                         Clock::now() + patience));
  recording.end(30);
  const SessionRecord session = recorded(recording);
  EXPECT_EQ(session.serial, "517-0042");
  EXPECT_EQ(session.started_at, 5);
  EXPECT_EQ(session.ended_at, 30);
  // The record has 18 states although only the first was read.
  EXPECT_EQ(session.states.size(), 18u);
  EXPECT_EQ(session.states[0].as_found, (Observation{{49951, 4}, 10, -120}));
  EXPECT_EQ(session.states[0].as_left, (Observation{{49988, 4}, 20, 35}));
  EXPECT_EQ(session.sweep, (std::vector<SweepReading>{{0, 408, {4980, 4}, {4983, 4}, "V"}}));
  EXPECT_EQ(session.meters.size(), 2u);
  const RecordingStatus status = recording.status();
  EXPECT_EQ(status.readings_kept, 3);
  EXPECT_EQ(status.waiting, 0u);
  EXPECT_FALSE(status.fault);
  EXPECT_TRUE(status.ended);
}

// On a real bench a meter is known once it has answered, and again when another takes its place.
// Whoever is told of each move finds the status moved, up to the last.
TEST_F(SessionRecordingTest, EveryMoveOfTheStatusIsTold) {
  std::mutex mutex;
  std::condition_variable told;
  std::vector<int> kept_when_told;
  // Stays null until the recording is built, as the writer may call back while the constructor
  // still runs.
  SessionRecording* told_of = nullptr;
  SessionRecording recording(open_store, Board::m517, plan, 5, simulated_meters(),
                             SessionRecording::usual_retry, [&] {
                               const std::lock_guard lock(mutex);
                               if (told_of != nullptr) {
                                 // Asks the recording for its status from inside its own callback,
                                 // so the recording must not hold a lock that status() needs when
                                 // it tells.
                                 kept_when_told.push_back(told_of->status().readings_kept);
                               }
                               told.notify_all();
                             });
  ASSERT_TRUE(
      recording.wait_for([](const RecordingStatus& status) { return status.session.has_value(); },
                         Clock::now() + patience));
  {
    const std::lock_guard lock(mutex);
    told_of = &recording;
  }
  recording.as_found(found);
  ASSERT_TRUE(
      recording.wait_for([](const RecordingStatus& status) { return status.readings_kept == 1; },
                         Clock::now() + patience));
  recording.as_left(left);
  recording.end(30);
  ASSERT_TRUE(recording.wait_ended(Clock::now() + patience));
  // The writer tells after each batch it wrote, the end's last.
  std::unique_lock lock(mutex);
  // The status can show the end before the callback for it has run, so wait_ended() is not enough
  // and the test waits for the last tell itself. Its count is 2: one as found, one as left.
  EXPECT_TRUE(told.wait_for(lock, patience,
                            [&] { return !kept_when_told.empty() && kept_when_told.back() == 2; }));
  // Each tell sees the status its write left, in order; the begin's may come after the test
  // began to listen.
  EXPECT_TRUE(std::is_sorted(kept_when_told.begin(), kept_when_told.end()));
  // The 1 must have been seen, because as_left() was called only after the status had reached it.
  EXPECT_NE(std::find(kept_when_told.begin(), kept_when_told.end(), 1), kept_when_told.end());
  // Set while the lock is held, so a later callback no longer touches a recording that is being
  // destroyed. The lock was declared after the recording and so is released before the recording
  // stops its writer.
  told_of = nullptr;
}

// Starts with no known meters, so the two in the record come from the readings alone. MY2 takes
// the place of MY1 because both measured the same voltage state; MY3 measured a current loop and
// gets an entry of its own.
TEST_F(SessionRecordingTest, AMeterIsRecordedAsItNamesItself) {
  SessionRecording recording(open_store, Board::m517, plan, 5, KnownMeters{});
  BenchObservation reading = found;
  reading.meter = {"HP", "34401A", "MY1", "11-5-2"};
  recording.as_found(reading);
  reading.meter = {"Keysight", "34465A", "MY2", "A.03"};
  reading.trimmer_position.reset();
  recording.as_left(reading);
  BenchObservation loop{1,
                        CalibrationState::current_loop,
                        40001,
                        30,
                        std::nullopt,
                        {"Agilent", "34405A", "MY3", "1.4"}};
  recording.as_left(loop);
  recording.end(40);
  const SessionRecord session = recorded(recording);
  ASSERT_EQ(session.meters.size(), 2u);
  // The DAM comes first although the DVM was recorded before it, so the order is not that of
  // recording.
  EXPECT_EQ(session.meters[0],
            (MeterIdentity{"DAM", "Agilent", "34405A", "MY3", "1.4", std::nullopt, ""}));
  // The date and "5 uV" come from the plan, not from the meter, and stay with the DVM after the
  // meter has changed.
  EXPECT_EQ(session.meters[1], (MeterIdentity{"DVM", "Keysight", "34465A", "MY2", "A.03",
                                              year{2027} / 3 / 1, "5 uV"}));
  EXPECT_EQ(session.states[0].as_left, (Observation{{49951, 4}, 10, std::nullopt}));
  EXPECT_EQ(session.states[5].as_left, (Observation{{40001, 4}, 30, std::nullopt}));
}

// What cannot be written waits, told in one line, and is written once the store can be had.
TEST_F(SessionRecordingTest, WaitsForAStoreThatCannotBeOpenedYet) {
  // The folder "later" does not exist yet, so each try to open the store fails until the test
  // creates it.
  path = folder.file("later/records.sqlite");
  SessionRecording recording(open_store, Board::m517, plan, 5, simulated_meters(), quick_retry);
  recording.as_found(found);
  recording.as_left(left);
  const std::string line = "cannot open " + path + ": No such file or directory";
  // Three changes wait: the two readings and, before them, the beginning of the session.
  ASSERT_TRUE(recording.wait_for(
      [&](const RecordingStatus& status) { return status.fault == line && status.waiting == 3; },
      Clock::now() + patience))
      << recording.status().fault.value_or("no fault");
  EXPECT_EQ(recording.status().readings_kept, 0);
  EXPECT_FALSE(recording.status().session);
  std::filesystem::create_directory(folder.file("later"));
  recording.end(30);
  const SessionRecord session = recorded(recording);
  EXPECT_EQ(session.states[0].as_left, (Observation{{49988, 4}, 20, 35}));
  EXPECT_EQ(recording.status().readings_kept, 2);
  EXPECT_FALSE(recording.status().fault);
}

// A change no store would take is told and dropped; the rest is written.
TEST_F(SessionRecordingTest, ARefusedChangeIsToldAndTheRestKept) {
  SessionRecording recording(open_store, Board::m517, plan, 5, KnownMeters{});
  BenchObservation reading = found;
  // Only the meter's name is too long. The reading that came with it is a change of its own and is
  // still expected in the store below.
  reading.meter.maker = std::string(200, 'x');
  recording.as_found(reading);
  ASSERT_TRUE(
      recording.wait_for([](const RecordingStatus& status) { return status.fault.has_value(); },
                         Clock::now() + patience));
  EXPECT_EQ(*recording.status().fault, "a meter's maker has 200 characters; at most 128 are kept");
  recording.as_left(left);
  recording.end(30);
  const SessionRecord session = recorded(recording);
  EXPECT_EQ(session.states[0].as_found, (Observation{{49951, 4}, 10, -120}));
  EXPECT_EQ(session.states[0].as_left, (Observation{{49988, 4}, 20, 35}));
  // A fault lasts only until later writes succeed; it is not a log of what was refused.
  EXPECT_FALSE(recording.status().fault);
}

TEST_F(SessionRecordingTest, NothingAfterTheEndIsKept) {
  SessionRecording recording(open_store, Board::m517, plan, 5, simulated_meters());
  recording.as_found(found);
  recording.end(30);
  // Dropped because end() was already called, whether or not the writer has stored the end by now.
  recording.as_left(left);
  const SessionRecord session = recorded(recording);
  EXPECT_TRUE(session.states[0].as_found);
  EXPECT_FALSE(session.states[0].as_left);
  EXPECT_EQ(recording.status().readings_kept, 1);
}

// A serial number the store would refuse: the session cannot begin, and says why.
TEST_F(SessionRecordingTest, ASessionThatCannotBeKeptSaysWhy) {
  // One character over the limit of 64, and set before the recording takes its plan.
  plan.serial = std::string(65, '7');
  SessionRecording recording(open_store, Board::m517, plan, 5, simulated_meters());
  ASSERT_TRUE(
      recording.wait_for([](const RecordingStatus& status) { return status.fault.has_value(); },
                         Clock::now() + patience));
  EXPECT_EQ(*recording.status().fault, "the serial number has 65 characters; at most 64 are kept");
  recording.end(30);
  // The deadline is now, so this looks once and does not wait for an end that cannot come.
  EXPECT_FALSE(recording.wait_ended(Clock::now()));
}

}  // namespace
}  // namespace trimbench
