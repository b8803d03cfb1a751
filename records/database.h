#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace trimbench {

// The one edge where the record store meets a database: SQLite or PostgreSQL, through the same
// statements. A statement names its inputs $1, $2, ... and every input is bound, never pasted
// into the text. Every failure is a RecordsError whose line names the database as name() does.

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

// A row of a result while it is being read; its texts last until the next row.
class SqlRow {
 public:
  virtual std::optional<std::string_view> text(int column) const = 0;
  std::string string(int column) const;  // empty for NULL
  std::int64_t integer(int column) const;
  // By default read from the column's text.
  virtual std::optional<std::int64_t> optional_integer(int column) const;

 protected:
  ~SqlRow() = default;
};

enum class DatabaseKind { sqlite, postgresql };

class Database {
 public:
  virtual ~Database() = default;

  virtual DatabaseKind kind() const = 0;
  // What messages call the database: a path, or a connection without its password.
  virtual const std::string& name() const = 0;

  // Runs one statement; each row it gives is handed to `row` in turn.
  virtual void run(std::string_view sql, std::span<const SqlValue> values,
                   const std::function<void(const SqlRow&)>& row) = 0;
  void run(std::string_view sql, std::span<const SqlValue> values = {}) {
    run(sql, values, [](const SqlRow&) {});
  }

  // Called once the schema's version is known to be one this program writes: what the
  // database needs before anyone writes (nothing before it may write).
  virtual void prepare_writes() = 0;

  // A transaction that no other writer comes between: begin() takes the write lock at once.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
};

// Commits what `work` does in one transaction, or rolls it back when it throws.
template <typename Work>
void in_transaction(Database& database, Work&& work) {
  database.begin();
  try {
    work();
    database.commit();
  } catch (...) {
    database.rollback();
    throw;
  }
}

}  // namespace trimbench
