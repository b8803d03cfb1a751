/*
 * Keeps calibration sessions in a SQLite file or a PostgreSQL database, with the same SQL for
 * both. Opening chooses the database from the location, makes SQLite's file where needed and
 * brings the schema forward before a store is handed out. A session is begun first, with its
 * planned states and their tolerances, and the id it returns is what later readings, meters and
 * sweeps are recorded under. Writes run in transactions, and the totals in a session's row are
 * recounted along with the state that changed, so the history can be listed without reading the
 * states. Decimals are stored as text and parsed again on reading, where text that is no number is
 * reported as damage.
 */
#include "records/record_store.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/postgres_database.h"
#include "records/records_error.h"
#include "records/schema.h"
#include "records/sqlite_database.h"

namespace trimbench {

namespace {

constexpr std::string_view file_name = "records.sqlite";
constexpr std::string_view folder_name = "trimbench";
constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;

[[noreturn]] void fail_system(const std::string& what, int error) {
  throw RecordsError(what + ": " + std::strerror(error));
}

// Makes each missing folder of the path, private to the user as the data folders are meant
// to be; a folder that is there is taken as it is, but never through a symbolic link at its end.
void make_folders(const std::string& folder) {
  // Starts after the leading slash, so that no empty name is tried. For /home/a/data the parts are
  // /home, /home/a and, when no further slash is found, the whole path, after which the loop ends.
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    // EEXIST is also what mkdir gives for a file of that name. In the middle of the path the next
    // mkdir then fails; at its end the check below finds it.
    if (::mkdir(part.c_str(), folder_mode) != 0 && errno != EEXIST) {
      fail_system("cannot make the folder " + part, errno);
    }
    if (at == std::string::npos) {
      break;
    }
  }
  // lstat describes a link itself and not what it points to, so a link at the end of the path
  // fails the folder test even when it leads to a folder.
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) {
    fail_system("cannot reach the folder " + folder, errno);
  }
  if (!S_ISDIR(status.st_mode)) {
    throw RecordsError(folder + ": is not a folder");
  }
}

// Makes the file with mode 0600 where it is not there, so that SQLite, which gives its journal
// the file's mode, never makes either with more.
void make_file(const std::string& path) {
  // O_NOFOLLOW makes a link at the end fail with ELOOP, and O_NONBLOCK keeps the open from waiting
  // on a FIFO that nobody writes to. The mode counts only when the file is made here; a file that
  // is there keeps its own.
  const int file =
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, file_mode);
  if (file < 0) {
    if (errno == ELOOP) {
      throw RecordsError(path + ": is a symbolic link, which is not followed");
    }
    fail_system("cannot open " + path, errno);
  }
  // The open descriptor is asked, not the path, so the answer is about the very file that was
  // opened. The error is saved before close, which may overwrite errno.
  struct stat status {};
  const bool stated = ::fstat(file, &status) == 0;
  const int error = errno;
  ::close(file);
  if (!stated) {
    fail_system("cannot read " + path, error);
  }
  if (!S_ISREG(status.st_mode)) {
    throw RecordsError(path + ": is not a regular file");
  }
}

// The schema is brought forward before the store exists, so no caller can get one over older
// tables. If that throws, the database is closed with the pointer that owns it.
RecordStore opened(std::unique_ptr<Database> database) {
  bring_schema_forward(*database);
  return RecordStore(std::move(database));
}

// These texts are what the outcome columns hold, and count_update compares them with its own
// literals. A changed text must be changed there too, and rows already stored would keep the old
// one.
std::string outcome_value(Outcome outcome) {
  return std::string(outcome_text(outcome));
}

SqlValue optional_value(const std::optional<std::int32_t>& number) {
  if (number) {
    return std::int64_t{*number};
  }
  return nullptr;
}

// Text that does not parse stops the read with an error that names the store, so damage is never
// passed on as some default number.
Decimal decimal_from(const SqlRow& row, int column, const std::string& store) {
  const std::optional<Decimal> number = Decimal::parse(row.string(column));
  if (!number) {
    throw RecordsError(store + ": holds a number that is not one; it is damaged");
  }
  return *number;
}

// Reads three neighbouring columns from first on: the reading, its time and the trimmer's
// position. A null reading means that nothing was observed, and the other two are then not looked
// at. The position may be null by itself.
std::optional<Observation> observation_from(const SqlRow& row, int first,
                                            const std::string& store) {
  if (!row.text(first)) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> trimmer = row.optional_integer(first + 2);
  return Observation{
      decimal_from(row, first, store), row.integer(first + 1),
      trimmer ? std::optional<std::int32_t>(static_cast<std::int32_t>(*trimmer)) : std::nullopt};
}

OutcomeCounts counts_from(const SqlRow& row, int states, int out, int not_done) {
  return {static_cast<int>(row.integer(states)), static_cast<int>(row.integer(out)),
          static_cast<int>(row.integer(not_done))};
}

// Counts anew instead of adding and subtracting, so recording the same state twice cannot make the
// totals drift. When one of 6 undone states is judged out of tolerance as left, not_done becomes 5
// and out_of_tolerance 1. It must run after the state's update and in the same transaction.
constexpr std::string_view count_update =
    "UPDATE sessions SET"
    " out_of_tolerance = (SELECT count(*) FROM calibration_states"
    "  WHERE session_id = $1 AND outcome = 'out of tolerance'),"
    " not_done = (SELECT count(*) FROM calibration_states"
    "  WHERE session_id = $1 AND outcome = 'not done'),"
    " found_out_of_tolerance = (SELECT count(*) FROM calibration_states"
    "  WHERE session_id = $1 AND found_outcome = 'out of tolerance'),"
    " found_not_done = (SELECT count(*) FROM calibration_states"
    "  WHERE session_id = $1 AND found_outcome = 'not done')"
    " WHERE id = $1";

// history reads these columns by their place, so their order and the indexes there must change
// together. The text ends at the table's name for a condition to be added.
constexpr std::string_view summary_columns =
    "SELECT id, started_at, board, serial, operator_name, states, out_of_tolerance, not_done,"
    " found_out_of_tolerance, found_not_done FROM sessions";

}  // namespace

// An equals sign ahead of the first slash marks a connection string: in "host=/tmp dbname=a" it
// stands at 4 and the slash at 5. In "/data/a=b.sqlite" the slash comes first, so it is a file.
// With no slash at all, "a=b.sqlite" counts as a connection string; "./a=b.sqlite" names the file.
RecordLocation record_location(std::string_view given) {
  const std::size_t equals = given.find('=');
  const bool uri = given.starts_with("postgresql://") || given.starts_with("postgres://");
  if (uri || (equals != std::string_view::npos && equals < given.find('/'))) {
    return {DatabaseKind::postgresql, std::string(given)};
  }
  return {DatabaseKind::sqlite, std::string(given)};
}

// A variable that is unset, empty or relative is passed over, so the records never depend on the
// working folder. With just HOME as /home/a the path is
// /home/a/.local/share/trimbench/records.sqlite.
std::string default_records_path(const char* data_home, const char* home) {
  std::string base;
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else if (home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  } else {
    throw RecordsError(
        "the records have no place: neither XDG_DATA_HOME nor HOME is an absolute path");
  }
  return base + "/" + std::string(folder_name) + "/" + std::string(file_name);
}

// Sixteen random bytes become 32 hex digits, high half first, so a byte of 0xa7 gives "a7". That
// is within the 64 characters begin_session accepts, and makes it practically certain that two
// benches do not pick the same key.
std::string new_session_key() {
  std::array<unsigned char, 16> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    fail_system("cannot name a new session", errno);
  }
  constexpr std::string_view hex = "0123456789abcdef";
  std::string key;
  for (const unsigned char byte : bytes) {
    key += hex[byte >> 4];
    key += hex[byte & 15];
  }
  return key;
}

// An empty path stands for the default one, and only then are missing folders made; the folder of
// a path that was given must be there already. The file is made before SQLite opens it, so that
// its mode is settled first.
RecordStore RecordStore::open(const RecordLocation& location) {
  if (location.kind == DatabaseKind::postgresql) {
    return opened(std::make_unique<PostgresDatabase>(location.text));
  }
  std::string path = location.text;
  if (path.empty()) {
    path = default_records_path(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    make_folders(path.substr(0, path.rfind('/')));
  }
  make_file(path);
  return opened(std::make_unique<SqliteDatabase>(path));
}

// An empty path is not replaced by the default here; making the file then fails.
RecordStore RecordStore::open_sqlite(const std::string& path, const char* vfs) {
  make_file(path);
  return opened(std::make_unique<SqliteDatabase>(path, vfs));
}

RecordStore::RecordStore(std::unique_ptr<Database> database) : database_(std::move(database)) {}

// The row's content does not matter: the callback runs only if there is a row. Callers run it
// inside their transaction, together with the writes that depend on it.
void RecordStore::check_session(SessionId session) {
  bool found = false;
  database_->run("SELECT 1 FROM sessions WHERE id = $1", std::array<SqlValue, 1>{session},
                 [&](const SqlRow&) { found = true; });
  if (!found) {
    throw RecordsError(name() + ": holds no session " + std::to_string(session));
  }
}

// Can be repeated with the same key: the second call writes nothing and returns the first one's
// id. A caller unsure whether its session was stored can thus try again, provided it keeps the key
// and does not make a new one.
SessionId RecordStore::begin_session(const SessionStart& start, const std::string& key) {
  if (const std::optional<std::string> refusal = start_refusal(start)) {
    throw RecordsError(*refusal);
  }
  if (key.empty() || key.size() > 64) {
    throw RecordsError("a session's key has 1 to 64 characters");
  }
  SessionId id = 0;
  in_transaction(*database_, [&] {
    const auto states = static_cast<std::int64_t>(start.states.size());
    bool made = false;
    // $9, the number of states, also fills both not-done totals: a plan of 6 states starts with 6
    // not done and 0 out of tolerance, as found and as left. On a known key DO NOTHING returns no
    // row, so made stays false.
    database_->run(
        "INSERT INTO sessions (session_key, board, serial, operator_name, bench, started_at,"
        " rule_last_digits, rule_text, states, out_of_tolerance, not_done,"
        " found_out_of_tolerance, found_not_done)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, 0, $9, 0, $9)"
        " ON CONFLICT (session_key) DO NOTHING RETURNING id",
        std::array<SqlValue, 9>{key, start.board, start.serial, start.operator_name, start.bench,
                                start.started_at, std::int64_t{start.rule.last_digits},
                                start.rule.text(), states},
        [&](const SqlRow& row) {
          id = row.integer(0);
          made = true;
        });
    // The key was there already. Its id is looked up, and the meters and states stored with it
    // stay as they are, even if this start differs from the first.
    if (!made) {
      database_->run("SELECT id FROM sessions WHERE session_key = $1", std::array<SqlValue, 1>{key},
                     [&](const SqlRow& row) { id = row.integer(0); });
      return;
    }
    for (const MeterIdentity& meter : start.meters) {
      write_meter(id, meter);
    }
    // Keeps the order of the plan, which session reads the states back in.
    std::int64_t position = 0;
    for (const StatePlan& plan : start.states) {
      // The tolerance is worked out once from the rule and stored, so later readings are judged by
      // what applied when the session began. $8 is used twice: both outcomes start as not done.
      database_->run(
          "INSERT INTO calibration_states (session_id, position, channel, state, target, unit,"
          " tolerance, found_outcome, outcome) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8)",
          std::array<SqlValue, 8>{
              id, position++, std::int64_t{plan.channel}, plan.state, plan.target.text(), plan.unit,
              start.rule.tolerance(plan.target).text(), outcome_value(Outcome::not_done)});
    }
  });
  return id;
}

void RecordStore::record_meter(SessionId session, const MeterIdentity& meter) {
  if (const std::optional<std::string> refusal = meter_refusal(meter)) {
    throw RecordsError(*refusal);
  }
  in_transaction(*database_, [&] {
    check_session(session);
    write_meter(session, meter);
  });
}

// Opens no transaction and does not check the session; its callers do both. One meter is kept for
// each role of a session, so a second with the same role replaces every detail of the first,
// including a due date that is now null.
void RecordStore::write_meter(SessionId session, const MeterIdentity& meter) {
  const SqlValue due = meter.due ? SqlValue(date_text(*meter.due)) : SqlValue(nullptr);
  database_->run(
      "INSERT INTO meters (session_id, role, maker, model, serial, firmware, due_date,"
      " uncertainty) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
      " ON CONFLICT (session_id, role) DO UPDATE SET maker = excluded.maker,"
      " model = excluded.model, serial = excluded.serial, firmware = excluded.firmware,"
      " due_date = excluded.due_date, uncertainty = excluded.uncertainty",
      std::array<SqlValue, 8>{session, meter.role, meter.maker, meter.model, meter.serial,
                              meter.firmware, due, meter.uncertainty});
}

void RecordStore::record_as_found(SessionId session, int channel, std::string_view state,
                                  const Observation& observation) {
  record_observation(session, channel, state, observation, true);
}

void RecordStore::record_as_left(SessionId session, int channel, std::string_view state,
                                 const Observation& observation) {
  record_observation(session, channel, state, observation, false);
}

// Finds the state's stored target and tolerance, judges the reading against them, stores both and
// recounts the session's totals, in one transaction. A repeated call for the same state replaces
// the earlier reading.
void RecordStore::record_observation(SessionId session, int channel, std::string_view state,
                                     const Observation& observation, bool as_found) {
  if (const std::optional<std::string> refusal = observation_refusal(observation)) {
    throw RecordsError(*refusal);
  }
  // The same three values find the state in both statements, so what the update adds starts at $4.
  const std::array<SqlValue, 3> key{session, std::int64_t{channel}, std::string(state)};
  in_transaction(*database_, [&] {
    std::optional<Outcome> outcome;
    database_->run(
        "SELECT target, tolerance FROM calibration_states"
        " WHERE session_id = $1 AND channel = $2 AND state = $3",
        key, [&](const SqlRow& row) {
          outcome = judge(decimal_from(row, 0, name()), decimal_from(row, 1, name()),
                          observation.reading);
        });
    // The callback did not run, so the plan has no such state. Throwing here keeps the update
    // below from quietly matching no row.
    if (!outcome) {
      throw RecordsError(name() + ": session " + std::to_string(session) + " has no state " +
                         printable_line(state) + " of channel " + std::to_string(channel));
    }
    // An as-found reading sets found_outcome alone. A state with nothing but that therefore still
    // counts as not done until its as-left reading sets outcome.
    database_->run(as_found ? "UPDATE calibration_states SET found_reading = $4, found_at = $5,"
                              " found_trimmer = $6, found_outcome = $7"
                              " WHERE session_id = $1 AND channel = $2 AND state = $3"
                            : "UPDATE calibration_states SET left_reading = $4, left_at = $5,"
                              " left_trimmer = $6, outcome = $7"
                              " WHERE session_id = $1 AND channel = $2 AND state = $3",
                   std::array<SqlValue, 7>{
                       key[0], key[1], key[2], observation.reading.text(), observation.at,
                       optional_value(observation.trimmer_position), outcome_value(*outcome)});
    database_->run(count_update, std::array<SqlValue, 1>{session});
  });
}

// Every reading is checked before the first is written, so a refused one leaves the earlier ones
// unwritten too. A channel and code met again, in this call or a later one, replace what was
// stored. An empty sweep still requires the session to exist.
void RecordStore::record_sweep(SessionId session, std::span<const SweepReading> readings) {
  for (const SweepReading& reading : readings) {
    if (const std::optional<std::string> refusal = sweep_refusal(reading)) {
      throw RecordsError(*refusal);
    }
  }
  in_transaction(*database_, [&] {
    check_session(session);
    for (const SweepReading& reading : readings) {
      database_->run(
          "INSERT INTO sweep_readings (session_id, channel, code, nominal, reading, unit)"
          " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (session_id, channel, code)"
          " DO UPDATE SET nominal = excluded.nominal, reading = excluded.reading,"
          " unit = excluded.unit",
          std::array<SqlValue, 6>{session, std::int64_t{reading.channel},
                                  std::int64_t{reading.code}, reading.nominal.text(),
                                  reading.reading.text(), reading.unit});
    }
  });
}

// RETURNING tells whether a row was matched, which saves a separate check. For an unknown session
// the transaction has changed nothing by the time this throws. Ending a session again overwrites
// the earlier time.
void RecordStore::end_session(SessionId session, Milliseconds ended_at) {
  bool found = false;
  in_transaction(*database_, [&] {
    database_->run("UPDATE sessions SET ended_at = $2 WHERE id = $1 RETURNING id",
                   std::array<SqlValue, 2>{session, ended_at},
                   [&](const SqlRow&) { found = true; });
  });
  if (!found) {
    throw RecordsError(name() + ": holds no session " + std::to_string(session));
  }
}

// Without a serial all sessions are listed; an empty serial is still a condition and matches only
// sessions stored with an empty one. The condition's text is fixed and the serial itself is bound.
// Newest come first, and the higher id where two started at the same moment.
std::vector<SessionSummary> RecordStore::history(std::optional<std::string_view> serial) {
  const std::string where = serial ? " WHERE serial = $1" : "";
  std::vector<SqlValue> values;
  if (serial) {
    values.emplace_back(std::string(*serial));
  }
  std::vector<SessionSummary> sessions;
  // Counted first: grown row by row, the list would be copied and its pages faulted in anew.
  database_->run("SELECT count(*) FROM sessions" + where, values, [&](const SqlRow& row) {
    sessions.reserve(static_cast<std::size_t>(row.integer(0)));
  });
  database_->run(
      std::string(summary_columns) + where + " ORDER BY started_at DESC, id DESC", values,
      [&](const SqlRow& row) {
        // Column 5, the number of states, serves both counts. Columns 6 and 7 give the outcome as
        // left, 8 and 9 the one as found.
        sessions.push_back({row.integer(0), row.integer(1), row.string(2), row.string(3),
                            row.string(4), counts_from(row, 5, 6, 7), counts_from(row, 5, 8, 9)});
      });
  return sessions;
}

// An unknown id gives an empty result, unlike the recording methods, which throw for it. The
// session's own row is read first, then its meters, states and sweep are added to it.
std::optional<SessionRecord> RecordStore::session(SessionId id) {
  std::optional<SessionRecord> session;
  const std::array<SqlValue, 1> key{id};
  database_->run(
      "SELECT id, session_key, board, serial, operator_name, bench, started_at, ended_at,"
      " rule_last_digits, rule_text FROM sessions WHERE id = $1",
      key, [&](const SqlRow& row) {
        session = SessionRecord{};
        session->id = row.integer(0);
        session->key = row.string(1);
        session->board = row.string(2);
        session->serial = row.string(3);
        session->operator_name = row.string(4);
        session->bench = row.string(5);
        session->started_at = row.integer(6);
        session->ended_at = row.optional_integer(7);
        session->rule.last_digits = static_cast<int>(row.integer(8));
        session->rule_text = row.string(9);
      });
  // The callbacks below write through the optional, so it must hold a record before they run.
  if (!session) {
    return std::nullopt;
  }
  database_->run(
      "SELECT role, maker, model, serial, firmware, due_date, uncertainty FROM meters"
      " WHERE session_id = $1 ORDER BY role",
      key, [&](const SqlRow& row) {
        std::optional<std::chrono::year_month_day> due;
        // Null means that the meter has no due date. Text that is no date is treated as damage,
        // not as a missing date.
        if (row.text(5)) {
          due = parse_date(row.string(5));
          if (!due) {
            throw RecordsError(name() + ": holds a due date that is not one; it is damaged");
          }
        }
        session->meters.push_back({row.string(0), row.string(1), row.string(2), row.string(3),
                                   row.string(4), due, row.string(6)});
      });
  // Columns 5 to 7 hold the as-found observation and 8 to 10 the as-left one, each in the order
  // observation_from expects. A column added before them would shift both.
  database_->run(
      "SELECT channel, state, target, unit, tolerance, found_reading, found_at, found_trimmer,"
      " left_reading, left_at, left_trimmer FROM calibration_states WHERE session_id = $1"
      " ORDER BY position",
      key, [&](const SqlRow& row) {
        session->states.push_back({{static_cast<int>(row.integer(0)), row.string(1),
                                    decimal_from(row, 2, name()), row.string(3)},
                                   decimal_from(row, 4, name()),
                                   observation_from(row, 5, name()),
                                   observation_from(row, 8, name())});
      });
  // Ordered by channel and code, so the sweep comes back sorted, whatever order its readings were
  // recorded in.
  database_->run(
      "SELECT channel, code, nominal, reading, unit FROM sweep_readings WHERE session_id = $1"
      " ORDER BY channel, code",
      key, [&](const SqlRow& row) {
        session->sweep.push_back({static_cast<int>(row.integer(0)),
                                  static_cast<int>(row.integer(1)), decimal_from(row, 2, name()),
                                  decimal_from(row, 3, name()), row.string(4)});
      });
  return session;
}

}  // namespace trimbench
