#include "records/sqlite_database.h"

#include <cstring>

#include "records/records_error.h"

namespace trimbench {

namespace {

// How long a writer waits for another process's transaction before it gives up.
constexpr int busy_wait_milliseconds = 10'000;
// How often a writer tries again where SQLite itself does not wait.
constexpr int busy_retry_milliseconds = 5;

class SqliteRow final : public SqlRow {
 public:
  explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}
  std::optional<std::string_view> text(int column) const override {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
      return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  // Without the text SQLite would make of the number.
  std::optional<std::int64_t> optional_integer(int column) const override {
    switch (sqlite3_column_type(statement_, column)) {
      case SQLITE_NULL:
        return std::nullopt;
      case SQLITE_INTEGER:
        return sqlite3_column_int64(statement_, column);
      default:
        return SqlRow::optional_integer(column);
    }
  }

 private:
  sqlite3_stmt* statement_;
};

// Leaves a cached statement ready for its next use, however this one ended.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    // Its values stay bound, to texts that end with the call: each use binds every one anew.
    sqlite3_reset(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, const char* vfs, Wait wait)
    : name_(path),
      turns_(path),
      wait_(wait ? std::move(wait) : Wait([](int milliseconds) { sqlite3_sleep(milliseconds); })) {
  // One thread uses a connection, as it does the cache of statements: SQLite need not lock
  // around each call, of which the history makes a million.
  sqlite3* opened = nullptr;
  const int result =
      sqlite3_open_v2(path.c_str(), &opened,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, vfs);
  connection_.reset(opened);
  if (result != SQLITE_OK) {
    throw RecordsError(name_ + ": cannot open: " +
                       (opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(result)));
  }
  sqlite3_extended_result_codes(opened, 1);
  sqlite3_busy_timeout(opened, busy_wait_milliseconds);
}

void SqliteDatabase::fail(int result) const {
  const int system_error = sqlite3_system_errno(connection_.get());
  const std::string system_text = system_error != 0 ? std::strerror(system_error) : "";
  switch (result & 0xff) {
    case SQLITE_FULL:
      throw RecordsError(name_ + ": the disk is full");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      throw RecordsError(name_ + ": is damaged or is not a record database; it is left as it is");
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      throw RecordsError(name_ + ": cannot be written: " +
                         (system_error != 0 ? system_text : "the file or its folder is read-only"));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw RecordsError(name_ + ": another process keeps it locked");
    case SQLITE_IOERR:
      throw RecordsError(name_ + ": cannot be read or written: " +
                         (system_error != 0 ? system_text : sqlite3_errmsg(connection_.get())));
    default:
      throw RecordsError(name_ + ": " + sqlite3_errmsg(connection_.get()));
  }
}

sqlite3_stmt* SqliteDatabase::statement(std::string_view sql) {
  const auto found = statements_.find(std::string(sql));
  if (found != statements_.end()) {
    return found->second.get();
  }
  sqlite3_stmt* prepared = nullptr;
  const int result = sqlite3_prepare_v3(connection_.get(), sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
  if (result != SQLITE_OK) {
    fail(result);
  }
  statements_.emplace(std::string(sql), prepared);
  return prepared;
}

void SqliteDatabase::run(std::string_view sql, std::span<const SqlValue> values,
                         const std::function<void(const SqlRow&)>& row) {
  sqlite3_stmt* prepared = statement(sql);
  StatementUse use(prepared);
  if (const int result = steps(prepared, values, row); result != SQLITE_DONE) {
    fail(result);
  }
}

int SqliteDatabase::steps(sqlite3_stmt* prepared, std::span<const SqlValue> values,
                          const std::function<void(const SqlRow&)>& row) {
  if (static_cast<std::size_t>(sqlite3_bind_parameter_count(prepared)) != values.size()) {
    throw RecordsError(name_ + ": a statement was given " + std::to_string(values.size()) +
                       " values for " + std::to_string(sqlite3_bind_parameter_count(prepared)));
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int index = sqlite3_bind_parameter_index(prepared, ("$" + std::to_string(i + 1)).c_str());
    int result = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
      result = sqlite3_bind_int64(prepared, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&values[i])) {
      result = sqlite3_bind_text64(prepared, index, text->data(), text->size(), SQLITE_STATIC,
                                   SQLITE_UTF8);
    } else {
      result = sqlite3_bind_null(prepared, index);
    }
    if (result != SQLITE_OK) {
      fail(result);
    }
  }
  const SqliteRow current(prepared);
  for (;;) {
    const int result = sqlite3_step(prepared);
    if (result != SQLITE_ROW) {
      return result;
    }
    row(current);
  }
}

void SqliteDatabase::begin() {
  if (!turns_.take(WriterTurns::Clock::now() + std::chrono::milliseconds(busy_wait_milliseconds))) {
    fail(SQLITE_BUSY);
  }
  try {
    run("BEGIN IMMEDIATE");
  } catch (...) {
    turns_.give_back();
    throw;
  }
}

void SqliteDatabase::commit() {
  run("COMMIT");
  turns_.give_back();
}

void SqliteDatabase::rollback() noexcept {
  if (sqlite3_get_autocommit(connection_.get()) == 0) {
    sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  turns_.give_back();
}

void SqliteDatabase::prepare_writes() {
  // A new file's switch to the write-ahead log takes the write lock without SQLite's wait for
  // it, so a second bench opening the file at the same moment would find it locked.
  sqlite3_stmt* wal = statement("PRAGMA journal_mode = WAL");
  for (int waited = 0;; waited += busy_retry_milliseconds) {
    const StatementUse use(wal);
    const int result = steps(wal, {}, [](const SqlRow&) {});
    if (result == SQLITE_DONE) {
      break;
    }
    if ((result & 0xff) != SQLITE_BUSY || waited >= busy_wait_milliseconds) {
      fail(result);
    }
    wait_(busy_retry_milliseconds);
  }
  run("PRAGMA synchronous = FULL");
  // The history reads every session: mapped, its pages cost no copy.
  run("PRAGMA mmap_size = 268435456", {}, [](const SqlRow&) {});
  run("PRAGMA foreign_keys = ON");
}

}  // namespace trimbench
