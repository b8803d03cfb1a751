#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
#include "records/testing/calibration_script.h"
#include "records/testing/integrity_check.h"
#include "records/testing/writer_process.h"

namespace trimbench {
namespace {

constexpr int states = 6;
constexpr int changes = 2 * states;

// Every session a writer made holds all its changes, in order and exactly.
void expect_whole_sessions(RecordStore& store, int writers, int sessions) {
  const std::vector<SessionSummary> history = store.history();
  ASSERT_EQ(history.size(), static_cast<std::size_t>(writers * sessions));
  for (int writer = 0; writer < writers; ++writer) {
    const std::vector<SessionSummary> own = store.history("writer " + std::to_string(writer));
    ASSERT_EQ(own.size(), static_cast<std::size_t>(sessions)) << "writer " << writer;
    for (const SessionSummary& summary : own) {
      const SessionRecord session = *store.session(summary.id);
      EXPECT_EQ(testing::changes_held(session, writer), changes);
      EXPECT_TRUE(session.ended_at);
    }
  }
}

TEST(SqliteReliability, TwoWritersOnOneFileLoseNothing) {
  testing::TempDir folder;
  const std::string path = folder.file("records.sqlite");
  constexpr int sessions = 15;
  {
    testing::WriterProcess first(RECORDS_WRITER_PATH, path, 0, sessions, states);
    testing::WriterProcess second(RECORDS_WRITER_PATH, path, 1, sessions, states);
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
  }
  RecordStore store = RecordStore::open(path);
  expect_whole_sessions(store, 2, sessions);
  EXPECT_EQ(testing::integrity_of(path), "ok\n");
}

// A writer is killed after a random number of its commits, wherever its next one stands then;
// whatever it said it committed is there, whole, and the file opens and is sound.
TEST(SqliteReliability, AKillAtAnyMomentLosesNoCommittedChange) {
  testing::TempDir folder;
  const std::string path = folder.file("records.sqlite");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // "open", "session", each change, "end".
  std::uniform_int_distribution<int> lines_before_kill(0, changes + 3);
  int sessions_seen = 0;
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const int wanted = lines_before_kill(random);
    int committed = 0;
    bool begun = false;
    bool ended = false;
    {
      testing::WriterProcess writer(RECORDS_WRITER_PATH, path, run, 1, states);
      for (int line = 0; line < wanted; ++line) {
        const std::optional<std::string> said = writer.next_line();
        ASSERT_TRUE(said);
        begun = begun || said->starts_with("session");
        committed += *said == "change" ? 1 : 0;
        ended = ended || *said == "end";
      }
      writer.kill();
    }
    // Killed before it made the file, it left none.
    if (std::filesystem::exists(path)) {
      ASSERT_EQ(testing::integrity_of(path), "ok\n");
    }
    RecordStore store = RecordStore::open(path);
    const std::vector<SessionSummary> own = store.history("writer " + std::to_string(run));
    ASSERT_LE(own.size(), 1u);
    if (begun) {
      ASSERT_EQ(own.size(), 1u);
    }
    if (!own.empty()) {
      ++sessions_seen;
      const SessionRecord session = *store.session(own[0].id);
      const int held = testing::changes_held(session, run);
      EXPECT_GE(held, committed);
      EXPECT_TRUE(!ended || session.ended_at);
      // The counts the history shows were written with the changes themselves.
      EXPECT_EQ(own[0].as_left, as_left_counts(session));
      EXPECT_EQ(own[0].as_found, as_found_counts(session));
    }
  }
  EXPECT_GT(sessions_seen, 0);
}

}  // namespace
}  // namespace trimbench
