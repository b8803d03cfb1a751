#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ports/testing/temp_dir.h"

namespace trimbench::testing {

// A PostgreSQL server of the test's own, made with Debian's initdb in a fresh folder and
// listening on a Unix socket there only, run as an unprivileged user when the test runs as
// root (whom initdb refuses). Stopped and removed at the end.
class PostgresServer {
 public:
  // None, with the reason in why_not, where Debian's server programs are not installed.
  static std::optional<PostgresServer> make(std::string& why_not);
  ~PostgresServer();
  PostgresServer(PostgresServer&& other) noexcept;
  PostgresServer& operator=(PostgresServer&&) = delete;

  // The libpq connection string of a database of the server, made if there is none.
  std::string connection(const std::string& database = "records");
  const std::string& socket_folder() const { return folder_->path(); }
  std::string psql() const;  // the path of Debian's psql

  void stop();  // at once, as a crash would
  void start();

 private:
  PostgresServer(std::string binaries);
  bool control(const std::string& action);

  std::string binaries_;
  std::unique_ptr<TempDir> folder_;
  bool running_ = false;
};

}  // namespace trimbench::testing
