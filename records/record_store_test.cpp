/*
 * Runs the record store against SQLite files in a temporary folder and checks what it gives back,
 * what it refuses and what it leaves untouched. Many tests write through a store and read back
 * through session and history; others plant a file by hand, or alter one through a raw
 * SqliteDatabase, before a store opens it. Refusals go through failure_of and are compared word
 * for word, so the text of a RecordsError is part of what is tested. Stores and raw connections
 * sit in inner blocks where they must be closed before the test looks at the file again.
 */
#include "records/record_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ports/testing/temp_dir.h"
#include "records/records_error.h"
#include "records/schema.h"
#include "records/sqlite_database.h"
#include "records/testing/full_disk_vfs.h"
#include "records/testing/sample_session.h"
#include "records/testing/unprivileged.h"

namespace trimbench {
namespace {

using testing::sample_changes;
using testing::sample_start;
using testing::sample_sweep;
using testing::sample_time;

// Gives the line of the RecordsError the work throws. Work that ends normally gives "no failure",
// which then shows up as a mismatch in the caller's comparison. An exception of another type is
// not caught here and fails the test by itself.
std::string failure_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const RecordsError& error) {
    return error.what();
  }
  return "no failure";
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type and keeps the permission, set-id and sticky bits: a regular file of mode 0600
// gives 0600. If lstat fails, the zeroed struct gives 0 beside the failed expectation.
mode_t mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement, and the next line of a test can open the file and find all the bytes.
// Empty bytes still create the file.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Records the whole sample into a store and gives back its session.
SessionId record_sample(RecordStore& store, const std::string& serial = "517-0042") {
  const SessionId id = store.begin_session(sample_start(serial), new_session_key());
  for (const testing::SampleChange& change : sample_changes()) {
    store.record_as_found(id, change.channel, change.state, change.found);
    store.record_as_left(id, change.channel, change.state, change.left);
  }
  store.record_sweep(id, sample_sweep());
  // Sixty thousand milliseconds, so the sample session lasts one minute; the round-trip test
  // expects this same end.
  store.end_session(id, sample_time + 60'000);
  return id;
}

// A new fixture is built for each test, so each starts with its own folder object and no records
// file from another test. The folder must stay declared before the path, because members are
// initialised in order of declaration and the path is made from the folder.
class RecordStoreTest : public ::testing::Test {
 protected:
  testing::TempDir folder;
  std::string path = folder.file("records.sqlite");
};

TEST_F(RecordStoreTest, GivesBackTheWholeSessionAsItWasRecorded) {
  RecordStore store = RecordStore::open(path);
  const SessionId id = record_sample(store);
  const std::optional<SessionRecord> session = store.session(id);
  ASSERT_TRUE(session);
  const SessionStart start = sample_start();
  EXPECT_EQ(session->id, id);
  EXPECT_EQ(session->key.size(), 32u);
  EXPECT_EQ(session->board, "M-517");
  EXPECT_EQ(session->serial, "517-0042");
  EXPECT_EQ(session->operator_name, "ann");
  EXPECT_EQ(session->bench, "bench-1");
  EXPECT_EQ(session->started_at, sample_time);
  EXPECT_EQ(session->ended_at, sample_time + 60'000);
  EXPECT_EQ(session->rule, DecisionRule{2});
  EXPECT_EQ(session->rule_text, DecisionRule{2}.text());
  // Meters by role.
  ASSERT_EQ(session->meters.size(), 2u);
  // The start lists its two meters in the opposite order, so these crossed indices show that the
  // order comes from the role and not from the order of insertion.
  EXPECT_EQ(session->meters[0], start.meters[1]);
  EXPECT_EQ(session->meters[1], start.meters[0]);
  ASSERT_EQ(session->states.size(), start.states.size());
  const std::vector<testing::SampleChange> changes = sample_changes();
  // Changes and states are matched by index, so sample_changes must follow the order of the
  // planned states. States past the end of the changes were never measured and must come back
  // without any reading; they are the third number, 1, in the counts below.
  for (std::size_t i = 0; i < start.states.size(); ++i) {
    SCOPED_TRACE(i);
    const StateResult& state = session->states[i];
    EXPECT_EQ(state.plan, start.states[i]);
    EXPECT_EQ(state.tolerance, (Decimal{2, 4}));
    if (i < changes.size()) {
      EXPECT_EQ(state.as_found, changes[i].found);
      EXPECT_EQ(state.as_left, changes[i].left);
    } else {
      EXPECT_FALSE(state.as_found);
      EXPECT_FALSE(state.as_left);
    }
  }
  EXPECT_EQ(session->sweep, sample_sweep());
  EXPECT_EQ(as_left_counts(*session), (OutcomeCounts{6, 1, 1}));
  EXPECT_EQ(as_found_counts(*session), (OutcomeCounts{6, 4, 1}));
  // A number no session has gives an empty optional; reading does not throw here, unlike the
  // writes to a missing session.
  EXPECT_FALSE(store.session(id + 1));
}

TEST_F(RecordStoreTest, KeepsEachStatesLatestReadingAndItsOutcomeInTheHistory) {
  RecordStore store = RecordStore::open(path);
  const SessionId id = store.begin_session(sample_start(), new_session_key());
  std::vector<SessionSummary> history = store.history();
  ASSERT_EQ(history.size(), 1u);
  // Before any reading, all 6 states count as not done, in both the as-left and the as-found
  // counts: 6 states, 0 out of tolerance, 6 open.
  EXPECT_EQ(history[0],
            (SessionSummary{id, sample_time, "M-517", "517-0042", "ann", {6, 0, 6}, {6, 0, 6}}));

  // The reading 4.9951 goes in as found and as left. Each set of counts moves from {6, 0, 6} to
  // {6, 1, 5}: one state fewer is open, and one is out of tolerance.
  store.record_as_found(id, 0, "unipolar voltage", {{49951, 4}, 1, std::nullopt});
  store.record_as_left(id, 0, "unipolar voltage", {{49951, 4}, 2, std::nullopt});
  history = store.history();
  EXPECT_EQ(history[0].as_left, (OutcomeCounts{6, 1, 5}));
  EXPECT_EQ(history[0].as_found, (OutcomeCounts{6, 1, 5}));

  // A second as-left reading of the same state, now 4.9987, takes the place of the first. The
  // out-of-tolerance count falls from 1 to 0, while the open count stays at 5 because the state
  // had already been measured. The as-found counts must not move.
  store.record_as_left(id, 0, "unipolar voltage", {{49987, 4}, 3, 7});
  history = store.history();
  EXPECT_EQ(history[0].as_left, (OutcomeCounts{6, 0, 5}));
  EXPECT_EQ(history[0].as_found, (OutcomeCounts{6, 1, 5}));
  EXPECT_EQ(store.session(id)->states[0].as_left, (Observation{{49987, 4}, 3, 7}));
}

TEST_F(RecordStoreTest, ListsTheHistoryNewestFirstAndBySerial) {
  RecordStore store = RecordStore::open(path);
  std::vector<SessionId> ids;
  // Two sessions share the start 3000, to settle ties: the one begun later, ids[3], is listed
  // before ids[0]. Then come 2000 and 1000, which gives the order 3, 0, 2, 1. The ids follow the
  // order of insertion, so a list sorted by id alone would fail.
  const std::pair<const char*, Milliseconds> sessions[] = {
      {"A", 3000}, {"B", 1000}, {"A", 2000}, {"A", 3000}};
  for (const auto& [serial, at] : sessions) {
    SessionStart start = sample_start(serial);
    start.started_at = at;
    ids.push_back(store.begin_session(start, new_session_key()));
  }
  std::vector<SessionId> listed;
  for (const SessionSummary& summary : store.history()) {
    listed.push_back(summary.id);
  }
  EXPECT_EQ(listed, (std::vector<SessionId>{ids[3], ids[0], ids[2], ids[1]}));
  listed.clear();
  for (const SessionSummary& summary : store.history("A")) {
    listed.push_back(summary.id);
    EXPECT_EQ(summary.serial, "A");
  }
  EXPECT_EQ(listed, (std::vector<SessionId>{ids[3], ids[0], ids[2]}));
  // The serial must match exactly, case included. The quoted text on the next line would match
  // every session if it were pasted into the SQL; as a value it matches none.
  EXPECT_TRUE(store.history("a").empty());
  EXPECT_TRUE(store.history("' OR '1'='1").empty());
}

TEST_F(RecordStoreTest, StoresHostileSerialsAsTheyAreAndRefusesOverlongOnesWithALine) {
  RecordStore store = RecordStore::open(path);
  // Six different serials, so each has one session of its own in the history. They carry quotes, a
  // statement separator, a line break, placeholder signs and characters of several bytes; the last
  // has 64 characters, the most that is accepted.
  for (const std::string& serial :
       std::vector<std::string>{"O'Brien \"7\"", "a; DROP TABLE sessions; --", "line\nbreak",
                                "$1 ?1 :a @a", "\u00e9\u20ac", std::string(64, 'x')}) {
    // The trace shows the escaped form, since one of the serials has a line break in it.
    SCOPED_TRACE(printable_line(serial));
    const SessionId id = store.begin_session(sample_start(serial), new_session_key());
    EXPECT_EQ(store.session(id)->serial, serial);
    ASSERT_EQ(store.history(serial).size(), 1u);
    EXPECT_EQ(store.history(serial)[0].id, id);
  }
  EXPECT_EQ(store.history().size(), 6u);
  // Refused before a session exists: the history still has 6 entries afterwards. The line gives
  // the length and the limit, not the serial itself, so it stays short however long the input was.
  EXPECT_EQ(failure_of([&] {
              store.begin_session(sample_start(std::string(10'000, '7')), new_session_key());
            }),
            "the serial number has 10000 characters; at most 64 are kept");
  EXPECT_EQ(store.history().size(), 6u);
}

// As PostgreSQL always does, which SQLite does only when told.
TEST_F(RecordStoreTest, RefusesARowOfNoSession) {
  RecordStore store = RecordStore::open(path);
  EXPECT_EQ(failure_of([&] {
              // Goes straight to the database, past the store's own methods, so that nothing but
              // the foreign key can refuse the row. The new store has no sessions, hence none
              // numbered 99.
              store.database().run(
                  "INSERT INTO sweep_readings (session_id, channel, code, nominal, reading, unit)"
                  " VALUES (99, 0, 0, '0', '0', 'V')");
            }),
            path + ": FOREIGN KEY constraint failed");
}

TEST_F(RecordStoreTest, ABeginRepeatedWithItsKeyFindsTheSessionItMade) {
  RecordStore store = RecordStore::open(path);
  const std::string key = new_session_key();
  const SessionId id = store.begin_session(sample_start(), key);
  // Recorded between the two begins, so that the repeated one can be seen to leave the session's
  // data alone. Had it made the session afresh, the reading would be gone.
  store.record_as_found(id, 0, "unipolar voltage", {{49951, 4}, 1, std::nullopt});
  EXPECT_EQ(store.begin_session(sample_start(), key), id);
  EXPECT_EQ(store.history().size(), 1u);
  EXPECT_TRUE(store.session(id)->states[0].as_found);
  EXPECT_NE(new_session_key(), key);
}

TEST_F(RecordStoreTest, ReplacesAMeterOfTheSameRoleAndSweepStepsOfTheSameCode) {
  RecordStore store = RecordStore::open(path);
  const SessionId id = store.begin_session(sample_start(), new_session_key());
  const MeterIdentity real{"DVM", "Maker", "Model 1", "SN9", "2.1", std::nullopt, "5 ppm"};
  store.record_meter(id, real);
  store.record_sweep(id, sample_sweep());
  // Has the channel and code of the sample's second step but another reading. The sweep must keep
  // its three steps, with this one at index 1; a fourth step would mean that it was added beside
  // the old one.
  const SweepReading again{0, 2047, {25, 1}, {25000, 4}, "V"};
  store.record_sweep(id, std::array<SweepReading, 1>{again});
  const SessionRecord session = *store.session(id);
  ASSERT_EQ(session.meters.size(), 2u);
  EXPECT_EQ(session.meters[1], real);
  ASSERT_EQ(session.sweep.size(), 3u);
  EXPECT_EQ(session.sweep[1], again);
}

TEST_F(RecordStoreTest, RefusesWritesToWhatIsNotThere) {
  RecordStore store = RecordStore::open(path);
  const SessionId id = store.begin_session(sample_start(), new_session_key());
  // The session exists but has no such state. An as-left reading fills in a state planned at the
  // start and does not create one, so this fails instead of adding a row.
  EXPECT_EQ(failure_of([&] {
              store.record_as_left(id, 5, "current loop", {{1, 0}, 0, {}});
            }),
            path + ": session " + std::to_string(id) + " has no state current loop of channel 5");
  EXPECT_EQ(failure_of([&] { store.end_session(id + 7, 0); }),
            path + ": holds no session " + std::to_string(id + 7));
  EXPECT_EQ(failure_of([&] { store.record_meter(id + 7, sample_start().meters[0]); }),
            path + ": holds no session " + std::to_string(id + 7));
  EXPECT_EQ(failure_of([&] { store.record_sweep(id + 7, sample_sweep()); }),
            path + ": holds no session " + std::to_string(id + 7));
  EXPECT_EQ(failure_of([&] {
              store.record_meter(id, {"DVM", std::string(200, 'm'), "", "", "", {}, ""});
            }),
            "a meter's maker has 200 characters; at most 128 are kept");
  // The decimal {1, 11} has eleven decimals, two more than the nine that are kept. As with the
  // other refused values here, the line names the value and not the store, and the state is still
  // without an as-found reading at the end of the test.
  EXPECT_EQ(failure_of([&] {
              store.record_as_found(id, 0, "unipolar voltage", {{1, 11}, 0, {}});
            }),
            "a reading is out of range: below a thousand million, nine decimals at most");
  EXPECT_EQ(failure_of([&] { store.begin_session(sample_start(), ""); }),
            "a session's key has 1 to 64 characters");
  EXPECT_TRUE(store.session(id)->states[0].as_found == std::nullopt);
}

TEST_F(RecordStoreTest, OpensTheDefaultFileInAPrivateFolderOfTheDataHome) {
  const std::string data_home = folder.file("data");
  // An absolute data home wins over the home folder. A null or a relative one falls back to HOME,
  // and an empty one with no HOME leaves no place at all, which is a failure and not a path under
  // the current folder.
  EXPECT_EQ(default_records_path(data_home.c_str(), "/home/ann"),
            data_home + "/trimbench/records.sqlite");
  EXPECT_EQ(default_records_path(nullptr, "/home/ann"),
            "/home/ann/.local/share/trimbench/records.sqlite");
  EXPECT_EQ(default_records_path("relative", "/home/ann"),
            "/home/ann/.local/share/trimbench/records.sqlite");
  EXPECT_EQ(failure_of([] { default_records_path("", nullptr); }),
            "the records have no place: neither XDG_DATA_HOME nor HOME is an absolute path");

  ASSERT_EQ(::setenv("XDG_DATA_HOME", data_home.c_str(), 1), 0);
  {
    // The empty location stands for the default file, found through the variable set above. The
    // block closes the store, so that the later open reads a file nobody holds.
    RecordStore store = RecordStore::open("");
    EXPECT_EQ(store.name(), data_home + "/trimbench/records.sqlite");
    record_sample(store);
    // The write-ahead log lives while the store is open.
    EXPECT_EQ(mode_of(data_home + "/trimbench/records.sqlite-wal"), 0600u);
  }
  // The data home did not exist either, so opening the store made both folders, each closed to
  // group and others.
  EXPECT_EQ(mode_of(data_home), 0700u);
  EXPECT_EQ(mode_of(data_home + "/trimbench"), 0700u);
  EXPECT_EQ(mode_of(data_home + "/trimbench/records.sqlite"), 0600u);
  EXPECT_EQ(RecordStore::open("").history().size(), 1u);

  // A regular file stands where a parent folder would be needed. Making a folder below it fails
  // even for root, which a folder without write permission would not guarantee.
  const std::string blocked = folder.file("a file");
  write_file(blocked, "");
  ASSERT_EQ(::setenv("XDG_DATA_HOME", (blocked + "/data").c_str(), 1), 0);
  EXPECT_EQ(failure_of([] { RecordStore::open(""); }),
            "cannot make the folder " + blocked + "/data: Not a directory");
}

TEST_F(RecordStoreTest, TellsAPostgresLocationFromAFile) {
  struct Case {
    const char* location;
    DatabaseKind kind;
  };
  // What decides is whether an equals sign comes before any slash: "host=/run/postgresql
  // dbname=records" has it first and is a connection string, while "./a=b.sqlite" has the slash
  // first and is a path.
  const Case cases[] = {
      {"postgresql://bench@db.lab/records", DatabaseKind::postgresql},
      {"postgres://db/records", DatabaseKind::postgresql},
      {"host=/run/postgresql dbname=records", DatabaseKind::postgresql},
      {"dbname=records", DatabaseKind::postgresql},
      {"/var/lib/records.sqlite", DatabaseKind::sqlite},
      {"./a=b.sqlite", DatabaseKind::sqlite},
      {"records.sqlite", DatabaseKind::sqlite},
      {"", DatabaseKind::sqlite},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.location);
    const RecordLocation location = record_location(each.location);
    EXPECT_EQ(location.kind, each.kind);
    // The text comes back as given, also when it is empty; the default path is not put in at this
    // point.
    EXPECT_EQ(location.text, each.location);
  }
}

TEST_F(RecordStoreTest, NeverFollowsASymbolicLinkOrOpensAFolder) {
  // The link points at nothing. If the open followed it, SQLite would create the target, so the
  // check that "elsewhere" still does not exist shows more than the message alone.
  std::filesystem::create_symlink(folder.file("elsewhere"), path);
  EXPECT_EQ(failure_of([&] { RecordStore::open(path); }),
            path + ": is a symbolic link, which is not followed");
  EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere")));
  EXPECT_EQ(failure_of([&] { RecordStore::open(folder.path()); }),
            "cannot open " + folder.path() + ": Is a directory");
  // Opening a FIFO can wait for the other end, so this case also shows that the store answers
  // instead of hanging.
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure_of([&] { RecordStore::open(fifo); }), fifo + ": is not a regular file");
  // Missing folders are made for the default file alone; a path the user names must already have
  // its folder.
  EXPECT_EQ(failure_of([&] { RecordStore::open(folder.file("no/such/records.sqlite")); }),
            "cannot open " + folder.file("no/such/records.sqlite") + ": No such file or directory");
}

TEST_F(RecordStoreTest, LeavesADamagedFileAsItIs) {
  const std::string garbage(8192, 'g');
  // The length 16 is given because the header ends in a zero byte, at which a plain string literal
  // would be cut off. This file looks like SQLite at first and is damaged after that, while the
  // other has no header at all.
  const std::string header_only = std::string("SQLite format 3\0", 16) + std::string(4000, '\x7f');
  for (const std::string& bytes : {garbage, header_only}) {
    write_file(path, bytes);
    EXPECT_EQ(failure_of([&] { RecordStore::open(path); }),
              path + ": is damaged or is not a record database; it is left as it is");
    // Besides the refusal, the file must have the same bytes as before and no write-ahead log
    // beside it.
    EXPECT_EQ(testing::file_text(path), bytes);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  }
}

TEST_F(RecordStoreTest, LeavesAnotherProgramsDatabaseAsItIs) {
  // SQLite takes an empty file for an empty database, so the other program's table can be made in
  // it.
  write_file(path, "");
  {
    SqliteDatabase other(path);
    other.run("CREATE TABLE notes (text TEXT)");
  }
  // Read after the block has closed the connection, so that the bytes compared are those of the
  // finished file.
  const std::string before = testing::file_text(path);
  EXPECT_EQ(failure_of([&] { RecordStore::open(path); }),
            path + ": holds tables of something else; it is left as it is");
  EXPECT_EQ(testing::file_text(path), before);
}

TEST_F(RecordStoreTest, RefusesANewerVersionAndLeavesItAsItIs) {
  {
    RecordStore store = RecordStore::open(path);
    record_sample(store);
  }
  {
    SqliteDatabase database(path);
    database.run("UPDATE schema_version SET version = 99");
    // A newer trimbench may keep its file in another journal mode, which is part of the file.
    database.run("PRAGMA journal_mode = DELETE", {}, [](const SqlRow&) {});
  }
  const std::string before = testing::file_text(path);
  EXPECT_EQ(failure_of([&] { RecordStore::open(path); }),
            path +
                ": was written by a newer trimbench (records version 99, this one knows up to 1);"
                " it is left as it is");
  EXPECT_EQ(testing::file_text(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST_F(RecordStoreTest, TellsANumberDamagedInTheFileInOneLine) {
  RecordStore store = RecordStore::open(path);
  store.begin_session(sample_start(), new_session_key());
  // SQLite keeps text in an integer column when it cannot be read as a number, so "6x" stays as it
  // is. The history reads this column and has to refuse it instead of taking the leading 6.
  store.database().run("UPDATE sessions SET states = '6x'");
  EXPECT_EQ(failure_of([&] { store.history(); }),
            "the records hold a text where a whole number belongs");
}

TEST_F(RecordStoreTest, RefusesADamagedVersion) {
  // The store is a temporary: it makes the file with its schema and closes it at once.
  RecordStore::open(path);
  {
    SqliteDatabase database(path);
    // The table already has its one row, so this makes two, and the version can no longer be told.
    database.run("INSERT INTO schema_version VALUES (1)");
  }
  EXPECT_EQ(failure_of([&] { RecordStore::open(path); }),
            path + ": its version of the records is damaged");
}

// Two versions of a small schema, to bring one forward to the other.
constexpr std::array<std::string_view, 2> version_1{
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE boards (serial TEXT NOT NULL)"};
// The default is needed because SQLite adds a NOT NULL column to an existing table only with a
// default that is not null; rows already there take that value.
constexpr std::array<std::string_view, 1> version_2{
    "ALTER TABLE boards ADD COLUMN operator TEXT NOT NULL DEFAULT 'unknown'"};
// The first statement succeeds and the second fails, as version 1 already has the table boards. So
// there is a real change to roll back when the step fails.
constexpr std::array<std::string_view, 2> failing_version_2{
    "ALTER TABLE boards ADD COLUMN operator TEXT NOT NULL DEFAULT 'unknown'",
    "CREATE TABLE boards (again TEXT)"};

// Opens a connection of its own, so it sees what was committed to the file and not the state of
// another connection.
int version_of(const std::string& path) {
  SqliteDatabase database(path);
  return schema_version(database);
}

TEST_F(RecordStoreTest, BringsAnOlderVersionForwardInOneTransaction) {
  write_file(path, "");
  {
    SqliteDatabase database(path);
    EXPECT_EQ(schema_version(database), 0);
    const std::array<SchemaStep, 1> steps{{{1, version_1}}};
    bring_schema_forward(database, steps);
    database.run("INSERT INTO boards (serial) VALUES ('A1')");
  }
  EXPECT_EQ(version_of(path), 1);
  {
    SqliteDatabase database(path);
    const std::array<SchemaStep, 2> failing{{{1, version_1}, {2, failing_version_2}}};
    EXPECT_EQ(failure_of([&] { bring_schema_forward(database, failing); }),
              path + ": table boards already exists");
  }
  // The failed step left the version at 1. The operator column must be gone too, or the good step
  // below would fail on adding it a second time.
  EXPECT_EQ(version_of(path), 1);
  {
    SqliteDatabase database(path);
    const std::array<SchemaStep, 2> steps{{{1, version_1}, {2, version_2}}};
    bring_schema_forward(database, steps);
    std::string found;
    // Joins both columns into one text: the row written under version 1 is kept, and its new
    // column holds the default.
    database.run("SELECT serial || ' ' || operator FROM boards", {},
                 [&](const SqlRow& row) { found = row.string(0); });
    EXPECT_EQ(found, "A1 unknown");
  }
  EXPECT_EQ(version_of(path), 2);
}

TEST_F(RecordStoreTest, TellsAFullDiskInOneLineAndWritesAgainOnceThereIsRoom) {
  // The layer must be registered before a store can be opened through it by name.
  testing::register_full_disk_vfs();
  RecordStore store = RecordStore::open_sqlite(path, testing::full_disk_vfs);
  const SessionId id = store.begin_session(sample_start(), new_session_key());
  testing::set_disk_full(true);
  const Observation found{{49951, 4}, 1, std::nullopt};
  const std::string failure =
      failure_of([&] { store.record_as_found(id, 0, "unipolar voltage", found); });
  // Room is given back before anything is checked, so the reads below and later tests do not run
  // on a full disk.
  testing::set_disk_full(false);
  EXPECT_EQ(failure, path + ": the disk is full");
  EXPECT_FALSE(store.session(id)->states[0].as_found);
  // The same store, not reopened, takes the write it refused before; a failed transaction must not
  // stay open in it. The last check reads the file through the ordinary file layer.
  store.record_as_found(id, 0, "unipolar voltage", found);
  EXPECT_EQ(store.session(id)->states[0].as_found, found);
  EXPECT_EQ(RecordStore::open(path).session(id)->states[0].as_found, found);
}

// A failure that comes with no system error is told in SQLite's own words.
TEST_F(RecordStoreTest, TellsAFailingDiskInOneLine) {
  testing::register_full_disk_vfs();
  RecordStore store = RecordStore::open_sqlite(path, testing::full_disk_vfs);
  const SessionId id = store.begin_session(sample_start(), new_session_key());
  // Switched on after the session is begun, so the failure falls on the write of the reading and
  // not on the opening.
  testing::set_disk_failing(true);
  const Observation found{{49951, 4}, 1, std::nullopt};
  const std::string failure =
      failure_of([&] { store.record_as_found(id, 0, "unipolar voltage", found); });
  testing::set_disk_failing(false);
  EXPECT_EQ(failure, path + ": cannot be read or written: disk I/O error");
  EXPECT_FALSE(store.session(id)->states[0].as_found);
  store.record_as_found(id, 0, "unipolar voltage", found);
  EXPECT_EQ(store.session(id)->states[0].as_found, found);
}

TEST_F(RecordStoreTest, TellsAReadOnlyFolderInOneLine) {
  const std::string records = folder.file("records");
  std::filesystem::create_directory(records);
  // Root is not held back by permission bits, so the work runs as an unprivileged user, who must
  // own both folders to write there first and to change the mode afterwards.
  testing::give_to_unprivileged(folder.path());
  testing::give_to_unprivileged(records);
  // The child gives its findings back as text, and the comparison is made out here in the test's
  // own process.
  const std::string answer = testing::in_unprivileged_child([&] {
    std::string lines;
    try {
      // Made while the folder can be written, then the folder is made read-only.
      {
        RecordStore store = RecordStore::open(records + "/r.sqlite");
        record_sample(store);
      }
      ::chmod(records.c_str(), 0500);
      lines += failure_of([&] { RecordStore::open(records + "/new.sqlite"); }) + "\n";
      // The file itself may still be written, but SQLite needs to make its log beside it, which a
      // folder of mode 0500 does not allow. The new file above fails earlier, when it is created.
      lines += failure_of([&] { RecordStore::open(records + "/r.sqlite"); }) + "\n";
    } catch (const RecordsError& error) {
      lines += std::string("unexpected: ") + error.what();
    }
    return lines;
  });
  EXPECT_EQ(answer, "cannot open " + records + "/new.sqlite: Permission denied\n" + records +
                        "/r.sqlite: cannot be written: the file or its folder is read-only\n");
}

}  // namespace
}  // namespace trimbench
