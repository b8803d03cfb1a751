/*
 * Exercises the record store against a real PostgreSQL server that the fixture makes before each
 * test; where none can be made, the test is skipped with the reason. Tests write through a store
 * or a recorder and often read back through psql, so that what is checked is what the server holds
 * and not what the client remembers. Several stop and start the server under an open connection to
 * see how its loss is told and mended. Failures are compared as text, so the wording of messages
 * is part of what is held here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "records/record_store.h"
#include "records/records_error.h"
#include "records/session_recorder.h"
#include "records/testing/calibration_script.h"
#include "records/testing/postgres_server.h"
#include "records/testing/sample_session.h"
#include "records/testing/writer_process.h"

namespace trimbench {
namespace {

using testing::sample_start;

// Only RecordsError is turned into text; an exception of another type passes through and fails the
// test. The fixed answer for success lets a test compare both outcomes as strings.
std::string failure_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const RecordsError& error) {
    return error.what();
  }
  return "no failure";
}

// What psql prints for a query, unaligned, one row a line.
std::string psql_answer(const testing::PostgresServer& server, const std::string& connection,
                        const std::string& query) {
  // The shell reads this line, so the connection may hold no single quote, and the query no double
  // quote, dollar sign or backquote. Errors of psql are joined to its output, where a failed
  // comparison then shows them.
  const std::string command =
      server.psql() + " -X -A -t -d '" + connection + "' -c \"" + query + "\" 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string answer;
  char buffer[512];
  // A line longer than 511 characters arrives in pieces, which are joined again here. A pipe that
  // could not be opened gives an empty answer.
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    answer += buffer;
  }
  return answer;
}

class PostgresStoreTest : public ::testing::Test {
 protected:
  // Skipping within SetUp keeps the test's body from running, so the tests can use the server
  // without asking whether it is there.
  void SetUp() override {
    std::string why_not;
    server.reset();
    if (auto made = testing::PostgresServer::make(why_not)) {
      server.emplace(std::move(*made));
    }
    if (!server) {
      GTEST_SKIP() << why_not;
    }
    connection = server->connection();
  }

  std::optional<testing::PostgresServer> server;
  std::string connection;
};

TEST_F(PostgresStoreTest, KeepsTheSessionAsPsqlReadsItAndRefusesANewerVersion) {
  // Holds a single quote, a semicolon, double quotes, a line break and the start of an SQL
  // comment. Spliced into a statement it would break it; bound as a value it must come back
  // unchanged.
  const std::string serial = "O'Brien; \"7\"\n--";
  SessionId id = 0;
  {
    RecordStore store = RecordStore::open(connection);
    EXPECT_EQ(store.name(),
              "PostgreSQL database records on " + server->socket_folder() + " as trimbench");
    id = store.begin_session(sample_start(serial), new_session_key());
    // Just one state is recorded, both as found and as left. The others keep a null left_reading,
    // which is why the query through psql below asks for rows that have one and expects a single
    // line.
    const testing::SampleChange change = testing::sample_changes()[0];
    store.record_as_found(id, change.channel, change.state, change.found);
    store.record_as_left(id, change.channel, change.state, change.left);
    store.record_sweep(id, testing::sample_sweep());
    const SessionRecord session = *store.session(id);
    EXPECT_EQ(session.serial, serial);
    EXPECT_EQ(session.states[0].as_found, change.found);
    EXPECT_EQ(session.states[0].as_left, change.left);
    EXPECT_EQ(session.sweep, testing::sample_sweep());
    EXPECT_EQ(session.meters.size(), 2u);
    EXPECT_EQ(store.history(serial).size(), 1u);
  }
  EXPECT_EQ(psql_answer(*server, connection,
                        "SELECT found_reading, left_reading, outcome FROM calibration_states"
                        " WHERE left_reading IS NOT NULL"),
            "4.9951|4.9988|in tolerance\n");
  // The serial's own line break is printed as it is; the one added here ends psql's row.
  EXPECT_EQ(psql_answer(*server, connection, "SELECT serial FROM sessions"), serial + "\n");

  // Any version above the one the program knows would do. The store is closed by now, so the next
  // open meets the changed number.
  EXPECT_EQ(psql_answer(*server, connection, "UPDATE schema_version SET version = 99"),
            "UPDATE 1\n");
  EXPECT_EQ(failure_of([&] { RecordStore::open(connection); }),
            "PostgreSQL database records on " + server->socket_folder() +
                " as trimbench: was written by a newer trimbench (records version 99, this one "
                "knows up to 1); it is left as it is");
  // The refusal must come before anything is written, so the number is still the one that psql
  // set.
  EXPECT_EQ(psql_answer(*server, connection, "SELECT version FROM schema_version"), "99\n");
}

TEST_F(PostgresStoreTest, TenBenchesWritingAtOnceLoseNothing) {
  constexpr int benches = 10;
  constexpr int sessions = 4;
  constexpr int states = 6;
  {
    // Every writer is started before the first is waited for, so that they overlap. Waiting inside
    // the first loop would run them one after another and test nothing about writing at once.
    std::vector<std::unique_ptr<testing::WriterProcess>> writers;
    for (int bench = 0; bench < benches; ++bench) {
      writers.push_back(std::make_unique<testing::WriterProcess>(RECORDS_WRITER_PATH, connection,
                                                                 bench, sessions, states));
    }
    for (auto& writer : writers) {
      EXPECT_EQ(writer->wait(), 0);
    }
  }
  RecordStore store = RecordStore::open(connection);
  // Ten benches with 4 sessions each make 40 sessions. A lost one lowers the count, and one begun
  // twice raises it.
  EXPECT_EQ(store.history().size(), static_cast<std::size_t>(benches * sessions));
  for (int bench = 0; bench < benches; ++bench) {
    const std::vector<SessionSummary> own = store.history("writer " + std::to_string(bench));
    ASSERT_EQ(own.size(), static_cast<std::size_t>(sessions));
    // Each of the 6 states is written as found and as left, so a whole session holds 12 changes
    // that belong to its bench.
    for (const SessionSummary& summary : own) {
      EXPECT_EQ(testing::changes_held(*store.session(summary.id), bench), 2 * states);
    }
  }
  EXPECT_EQ(psql_answer(*server, connection,
                        "SELECT count(*) FROM calibration_states WHERE left_reading IS NULL"),
            "0\n");
}

TEST_F(PostgresStoreTest, AServerThatGoesAwayIsToldInOneLineAndWrittenToWhenItIsBack) {
  // The recorder is given a way to open the store, not an open store. The session is begun while
  // the server is up, since its id is needed to read the record back at the end.
  SessionRecorder recorder([&] { return RecordStore::open(connection); }, sample_start());
  ASSERT_TRUE(recorder.id());
  server->stop();
  const Observation found{{49951, 4}, 1, std::nullopt};
  const std::string name =
      "PostgreSQL database records on " + server->socket_folder() + " as trimbench: ";
  // Told in one line, whether the client finds the server gone while it writes or before.
  const auto expect_told = [&] {
    ASSERT_TRUE(recorder.fault());
    EXPECT_TRUE(recorder.fault()->starts_with(name + "the server went away: ") ||
                recorder.fault()->starts_with(name + "the server cannot be reached: "))
        << *recorder.fault();
    EXPECT_EQ(recorder.fault()->find('\n'), std::string::npos);
  };
  recorder.as_found(0, "unipolar voltage", found);
  expect_told();
  recorder.as_left(0, "unipolar voltage", found);
  expect_told();
  recorder.as_left(0, "unipolar voltage", found);
  expect_told();
  // Three calls were made but two changes wait: the repeated as-left reading of the same state
  // adds none.
  EXPECT_EQ(recorder.waiting(), 2u);

  server->start();
  EXPECT_TRUE(recorder.flush());
  EXPECT_FALSE(recorder.fault());
  // Read through a newly opened store, so the readings must have reached the database and not just
  // the recorder.
  const SessionRecord session = *RecordStore::open(connection).session(*recorder.id());
  EXPECT_EQ(session.states[0].as_found, found);
  EXPECT_EQ(session.states[0].as_left, found);
}

// Reconnected within a transaction, the rest of it would be written without its start.
TEST_F(PostgresStoreTest, ATransactionThatLosesItsServerIsNotCarriedOnAfterIt) {
  RecordStore store = RecordStore::open(connection);
  Database& database = store.database();
  const std::string count = "SELECT count(*) FROM sessions";
  database.begin();
  // A second version row makes the lost transaction visible. Were it committed after all, the
  // count at the end would be 2; the server drops it with the connection, which leaves 1.
  database.run("INSERT INTO schema_version (version) VALUES (1)");
  server->stop();
  server->start();
  // Each statement until the rollback; libpq itself may need two to learn of the loss.
  for (int statement = 0; statement < 3; ++statement) {
    EXPECT_TRUE(failure_of([&] { database.run(count); })
                    .starts_with("PostgreSQL database records on " + server->socket_folder() +
                                 " as trimbench: the server went away: "));
  }
  // Ends the transaction on the client's side too. Until then each statement fails, although the
  // server is back; after it the next one may connect again.
  database.rollback();
  EXPECT_EQ(psql_answer(*server, connection, "SELECT count(*) FROM schema_version"), "1\n");
  in_transaction(database, [&] { database.run(count); });
}

// In UTF-8 whatever else libpq would ask for, and again when it reconnects.
TEST_F(PostgresStoreTest, ReadsAgainInUtf8OnceTheServerIsBack) {
  // This store is dropped at once; what is wanted is the schema it leaves behind.
  RecordStore::open(connection);
  ::setenv("PGCLIENTENCODING", "LATIN1", 1);
  // Finding the schema made, it has begun no transaction.
  RecordStore store = RecordStore::open(connection);
  ::unsetenv("PGCLIENTENCODING");
  const auto encoding = [&] {
    std::string name;
    store.database().run("SHOW client_encoding", {},
                         [&](const SqlRow& row) { name = row.string(0); });
    return name;
  };
  EXPECT_EQ(encoding(), "UTF8");
  server->stop();
  server->start();
  // libpq may need two statements to learn that the connection was lost; the next reconnects.
  std::string failure;
  // Just the last answer is kept: the first two statements may fail while the loss is found out,
  // but the third must succeed.
  for (int statement = 0; statement < 3; ++statement) {
    failure = failure_of([&] { store.history(); });
  }
  EXPECT_EQ(failure, "no failure");
  EXPECT_EQ(encoding(), "UTF8");
}

TEST_F(PostgresStoreTest, NeverShowsThePassword) {
  const std::string secret = "s3cr3t-w0rd";
  const std::string host = server->socket_folder();
  // The first two strings can be read and fail on the missing database. The third lacks an equals
  // sign and the fourth has a percent sign without hex digits, so neither can be read. The last
  // can be read, but its sslmode is no known mode.
  const std::string locations[] = {
      "host=" + host + " port=5432 user=trimbench dbname=nosuch password=" + secret,
      "postgresql://trimbench:" + secret + "@/nosuch?host=" + host,
      "host=" + host + " password " + secret,
      "postgresql://trimbench:" + secret + "%zz@/nosuch?host=" + host,
      // Pasted into a field that libpq's line quotes back.
      "host=" + host + " user=trimbench sslmode=" + secret + " password=" + secret,
  };
  for (const std::string& location : locations) {
    SCOPED_TRACE(location);
    const std::string failure = failure_of([&] { RecordStore::open(location); });
    EXPECT_NE(failure, "no failure");
    EXPECT_EQ(failure.find(secret), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
  }
  // libpq's fragments of what it could not read are left out, since they may hold it.
  EXPECT_EQ(failure_of([&] { RecordStore::open(locations[2]); }),
            "the PostgreSQL connection string cannot be read: missing \"\u2026\" after "
            "\"\u2026\" in connection info string");
  EXPECT_EQ(failure_of([&] { RecordStore::open(locations[3]); }),
            "the PostgreSQL connection string cannot be read: invalid percent-encoded token: "
            "\"\u2026\"");
  EXPECT_EQ(failure_of([&] { RecordStore::open(locations[0]); }),
            "PostgreSQL database nosuch on " + host +
                " port 5432 as trimbench: cannot connect: connection "
                "to server on socket \"" +
                host +
                "/.s.PGSQL.5432\" failed: FATAL:  database "
                "\"nosuch\" does not exist");
}

}  // namespace
}  // namespace trimbench
