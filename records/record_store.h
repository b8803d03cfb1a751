#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/database.h"
#include "records/session_record.h"

namespace trimbench {

// Where the records lie, as a user names it: a PostgreSQL URI ("postgresql://…",
// "postgres://…") or libpq key=value string (an "=" before any "/"), else the path of an SQLite
// file. Empty means the default file.
struct RecordLocation {
  DatabaseKind kind = DatabaseKind::sqlite;
  std::string text;  // the path, or the connection string as given
};

RecordLocation record_location(std::string_view given);

// $XDG_DATA_HOME/trimbench/records.sqlite, where XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/trimbench/records.sqlite. Throws RecordsError without either.
std::string default_records_path(const char* data_home, const char* home);

// A name for a new session that no other store has: 32 hexadecimal digits from the kernel's
// random source.
std::string new_session_key();

// The calibration records: sessions, their meters, states and sweeps, in one SQLite file or one
// PostgreSQL database of the same schema. Every write is one committed transaction, so that a
// process killed at any moment loses at most the change it was making. Every failure is a
// RecordsError of one line. One thread at a time uses a store.
class RecordStore {
 public:
  // Opens the store, making the default file's folder (0700) and any SQLite file (0600) that is
  // not there yet, and bringing the schema forward.
  static RecordStore open(const RecordLocation& location);
  static RecordStore open(std::string_view location) { return open(record_location(location)); }
  // An SQLite file through another SQLite file layer, for tests that make the disk fail.
  static RecordStore open_sqlite(const std::string& path, const char* vfs);

  explicit RecordStore(std::unique_ptr<Database> database);

  const std::string& name() const { return database_->name(); }

  // Starts a session with its meters and its states, none done yet; the key makes a repeated
  // begin of the same session (after a write whose answer was lost) find the one it made.
  SessionId begin_session(const SessionStart& start, const std::string& key);
  // Adds the meter, or replaces the one of the same role.
  void record_meter(SessionId session, const MeterIdentity& meter);
  void record_as_found(SessionId session, int channel, std::string_view state,
                       const Observation& observation);
  void record_as_left(SessionId session, int channel, std::string_view state,
                      const Observation& observation);
  // Adds the readings, each replacing one of the same channel and code.
  void record_sweep(SessionId session, std::span<const SweepReading> readings);
  void end_session(SessionId session, Milliseconds ended_at);

  // The sessions, newest first; only those of the serial number where one is given.
  std::vector<SessionSummary> history(std::optional<std::string_view> serial = std::nullopt);
  std::optional<SessionRecord> session(SessionId session);

  Database& database() { return *database_; }

 private:
  void record_observation(SessionId session, int channel, std::string_view state,
                          const Observation& observation, bool as_found);
  void check_session(SessionId session);
  void write_meter(SessionId session, const MeterIdentity& meter);

  std::unique_ptr<Database> database_;
};

}  // namespace trimbench
