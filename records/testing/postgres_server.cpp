/*
 * Sets up and runs a throwaway PostgreSQL server for tests. Making one finds the installed
 * programs, hands a fresh folder to the unprivileged user, runs initdb there and starts the
 * server; later starts and stops use pg_ctl on the same folder. Data, logs and socket all lie in
 * that folder, so it must outlast the running server. A flag records whether the server is up and
 * thus whether the destructor has to stop it.
 */
#include "records/testing/postgres_server.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "records/testing/unprivileged.h"

namespace trimbench::testing {

namespace {

constexpr const char* superuser = "trimbench";

// The newest of Debian's installed server versions.
std::optional<std::string> server_binaries() {
  std::optional<std::string> newest;
  std::error_code ignored;
  // With an error code passed in, a missing directory gives an empty loop instead of an exception,
  // and the result is then none.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
    const std::string bin = entry.path().string() + "/bin";
    if (std::filesystem::exists(bin + "/initdb") && std::filesystem::exists(bin + "/pg_ctl") &&
        (!newest || bin > *newest)) {
      newest = bin;
    }
  }
  return newest;
}

}  // namespace

std::optional<PostgresServer> PostgresServer::make(std::string& why_not) {
  const std::optional<std::string> binaries = server_binaries();
  if (!binaries) {
    why_not = "PostgreSQL tests skipped: Debian's postgresql (initdb, pg_ctl) is not installed";
    return std::nullopt;
  }
  if (!std::filesystem::exists("/usr/bin/psql")) {
    why_not = "PostgreSQL tests skipped: psql is not installed";
    return std::nullopt;
  }
  PostgresServer server(*binaries);
  // This comes before initdb, which runs as the unprivileged user and has to create the data
  // directory inside the folder.
  give_to_unprivileged(server.folder_->path());
  const std::string log = server.folder_->file("initdb.log");
  if (!run_unprivileged({*binaries + "/initdb", "--pgdata=" + server.folder_->file("data"),
                         "--username=" + std::string(superuser), "--auth=trust", "--encoding=UTF8",
                         "--no-locale", "--no-sync"},
                        log)) {
    throw std::runtime_error("initdb failed: " + file_text(log));
  }
  server.start();
  return server;
}

PostgresServer::PostgresServer(std::string binaries)
    : binaries_(std::move(binaries)), folder_(std::make_unique<TempDir>()) {}

PostgresServer::PostgresServer(PostgresServer&& other) noexcept
    : binaries_(std::move(other.binaries_)),
      folder_(std::move(other.folder_)),
      running_(other.running_) {
  // The object moved from has lost its folder, so its destructor must not try to stop the server
  // that now belongs to this one.
  other.running_ = false;
}

PostgresServer::~PostgresServer() {
  // The members are destroyed after this body, so the folder is still there while the server
  // stops.
  if (running_) {
    control("stop");
  }
}

bool PostgresServer::control(const std::string& action) {
  // The empty listen_addresses opens no TCP port, and -k puts the socket in the folder. Immediate
  // mode skips the shutdown checkpoint, so the next start goes through crash recovery. Commits
  // outlive such a stop even with fsync off, because the operating system still holds the written
  // pages.
  const std::string options =
      "-k " + folder_->path() + " -c listen_addresses= -c fsync=off -c max_connections=40";
  return run_unprivileged(
      {binaries_ + "/pg_ctl", action, "--pgdata=" + folder_->file("data"), "--wait",
       "--mode=immediate", "--log=" + folder_->file("server.log"), "--options=" + options},
      folder_->file("pg_ctl.log"));
}

void PostgresServer::start() {
  if (!control("start")) {
    throw std::runtime_error("the PostgreSQL server does not start: " +
                             file_text(folder_->file("server.log")));
  }
  running_ = true;
}

void PostgresServer::stop() {
  if (running_ && !control("stop")) {
    throw std::runtime_error("the PostgreSQL server does not stop");
  }
  running_ = false;
}

std::string PostgresServer::psql() const {
  return "/usr/bin/psql";
}

std::string PostgresServer::connection(const std::string& database) {
  // CREATE DATABASE has to be sent from a connection to some existing database, and initdb always
  // makes the one named postgres.
  const std::string server = "host=" + folder_->path() + " user=" + superuser;
  const std::string log = folder_->file("psql.log");
  // A database that is there already makes createdb fail, which is all the same here.
  run_unprivileged(
      {psql(), server + " dbname=postgres", "-q", "-c", "CREATE DATABASE \"" + database + "\""},
      log);
  return server + " dbname=" + database;
}

}  // namespace trimbench::testing
