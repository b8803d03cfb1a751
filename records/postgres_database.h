#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "records/database.h"

namespace trimbench {

// A PostgreSQL database through libpq, named by a connection string or URI; the password comes
// from it or from libpq's own files and never appears in a message. A connection that the
// server dropped is made again on the next statement outside a transaction.
class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(const std::string& connection);

  DatabaseKind kind() const override { return DatabaseKind::postgresql; }
  const std::string& name() const override { return name_; }
  using Database::run;
  void run(std::string_view sql, std::span<const SqlValue> values,
           const std::function<void(const SqlRow&)>& row) override;
  void prepare_writes() override {}
  void begin() override;
  void commit() override;
  void rollback() noexcept override;

 private:
  [[noreturn]] void fail(const std::string& what, const char* detail) const;
  void reconnect_if_dropped();

  std::string name_;
  std::string password_;  // only to keep it out of libpq's messages
  struct Finish {
    void operator()(PGconn* connection) const { PQfinish(connection); }
  };
  std::unique_ptr<PGconn, Finish> connection_;
  bool in_transaction_ = false;
};

// What messages call a connection: its database, host and user, never its password. Throws
// RecordsError for a string that libpq cannot read, saying why without quoting the string.
std::string connection_name(const std::string& connection);

}  // namespace trimbench
