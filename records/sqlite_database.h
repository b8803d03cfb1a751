#pragma once

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "records/database.h"
#include "records/writer_turns.h"

namespace trimbench {

// An SQLite file. Opening reads nothing and writes nothing, so that a file that turns out to
// be damaged or of a newer version is left exactly as it was; prepare_writes() then sets it up
// for writers in many processes (write-ahead log, full sync on every commit).
class SqliteDatabase final : public Database {
 public:
  // Sleeps so many milliseconds; tests stand in for time here.
  using Wait = std::function<void(int milliseconds)>;

  // The file must exist; a symbolic link is not followed. `vfs` names another SQLite file layer
  // (the tests' full disk), none the usual one.
  explicit SqliteDatabase(const std::string& path, const char* vfs = nullptr, Wait wait = {});

  DatabaseKind kind() const override { return DatabaseKind::sqlite; }
  const std::string& name() const override { return name_; }
  using Database::run;
  void run(std::string_view sql, std::span<const SqlValue> values,
           const std::function<void(const SqlRow&)>& row) override;
  void begin() override;
  void commit() override;
  void rollback() noexcept override;
  void prepare_writes() override;

 private:
  [[noreturn]] void fail(int result) const;
  sqlite3_stmt* statement(std::string_view sql);
  // Binds the values and steps through the rows; SQLITE_DONE, or the code of the failed step.
  int steps(sqlite3_stmt* prepared, std::span<const SqlValue> values,
            const std::function<void(const SqlRow&)>& row);

  struct Close {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };

  std::string name_;
  WriterTurns turns_;
  Wait wait_;
  std::unique_ptr<sqlite3, Close> connection_;
  // Finalized before the connection closes.
  std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, Close>> statements_;
};

}  // namespace trimbench
