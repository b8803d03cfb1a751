/*
 * Runs the record store's statements on a PostgreSQL server through libpq, over one connection for
 * each PostgresDatabase. run() first reopens a dropped connection, then binds the values as texts,
 * executes the statement and hands the rows on. Failures leave as a RecordsError that names the
 * database, with the password blotted out of libpq's message. begin(), commit() and rollback()
 * keep in_transaction_, which decides whether a lost connection may be reopened quietly.
 */
#include "records/postgres_database.h"

#include <memory>
#include <vector>

#include "records/records_error.h"

namespace trimbench {

namespace {

// The first line of a libpq message, with every copy of the password blotted out.
std::string clean_line(const char* message, const std::string& password) {
  std::string line = message != nullptr ? message : "";
  line = line.substr(0, line.find('\n'));
  // An empty password would match at any position, so there is nothing to look for.
  if (!password.empty()) {
    for (std::size_t at = line.find(password); at != std::string::npos;
         at = line.find(password, at)) {
      line.replace(at, password.size(), "***");
    }
  }
  return line;
}

// libpq quotes what it could not read of a connection string; the password may be in it.
std::string without_quoted(std::string line) {
  std::string cleaned;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      // A quoted part shrinks to its quotes and an ellipsis. If the closing quote is missing, the
      // rest of the line is dropped.
      cleaned += quoted ? "\"" : "\"\u2026";
      quoted = !quoted;
    } else if (!quoted) {
      cleaned += c;
    }
  }
  return cleaned;
}

// The parts of a connection string that are used here; an empty one was not given.
struct Options {
  std::string database;
  std::string host;
  std::string port;
  std::string user;
  std::string password;
};

// What libpq allocates has to go back through libpq's own functions, hence these deleters.
struct FreeMemory {
  void operator()(char* text) const { PQfreemem(text); }
};
struct FreeOptions {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

Options connection_options(const std::string& connection) {
  char* error_text = nullptr;
  // Reads the string alone, without connecting or filling in defaults. Both pointers are owned
  // before the check below, so the throw frees them too.
  const std::unique_ptr<PQconninfoOption, FreeOptions> options(
      PQconninfoParse(connection.c_str(), &error_text));
  const std::unique_ptr<char, FreeMemory> error(error_text);
  if (!options) {
    throw RecordsError("the PostgreSQL connection string cannot be read: " +
                       (error ? without_quoted(clean_line(error.get(), "")) : "out of memory"));
  }
  Options found;
  const std::pair<const char*, std::string*> wanted[] = {{"dbname", &found.database},
                                                         {"host", &found.host},
                                                         {"port", &found.port},
                                                         {"user", &found.user},
                                                         {"password", &found.password}};
  // The array ends with an entry whose keyword is null; an option that the string does not set has
  // a null val.
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    for (const auto& [keyword, field] : wanted) {
      if (option->val != nullptr && std::string_view(option->keyword) == keyword) {
        *field = option->val;
      }
    }
  }
  return found;
}

// Leaves out the password. With "host=db1 dbname=records" the name is "PostgreSQL database records
// on db1".
std::string name_of(const Options& options) {
  std::string name = "PostgreSQL database";
  if (!options.database.empty()) {
    name += " " + options.database;
  }
  if (!options.host.empty()) {
    name += " on " + options.host;
  }
  if (!options.port.empty()) {
    name += " port " + options.port;
  }
  if (!options.user.empty()) {
    name += " as " + options.user;
  }
  return name;
}

// Borrows the result and does not free it, so a row and its texts must not be kept after run()
// returns.
class PostgresRow final : public SqlRow {
 public:
  PostgresRow(const PGresult* result, int row) : result_(result), row_(row) {}
  std::optional<std::string_view> text(int column) const override {
    // Asked first because PQgetvalue gives an empty string for NULL, which would look like an
    // empty text.
    if (PQgetisnull(result_, row_, column) != 0) {
      return std::nullopt;
    }
    return std::string_view(PQgetvalue(result_, row_, column),
                            static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }

 private:
  const PGresult* result_;
  int row_;
};

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};

void ignore_notice(void*, const char*) {}

}  // namespace

std::string connection_name(const std::string& connection) {
  return name_of(connection_options(connection));
}

PostgresDatabase::PostgresDatabase(const std::string& connection) {
  // Parsed before connecting, so that an unreadable string throws at once and name_ and password_
  // are ready for the messages below.
  const Options options = connection_options(connection);
  name_ = name_of(options);
  password_ = options.password;
  // UTF-8 is part of the connection, so that a reconnection asks for it again; it overrides
  // any other the string or PGCLIENTENCODING names.
  const char* const keywords[] = {"dbname", "client_encoding", nullptr};
  const char* const values[] = {connection.c_str(), "UTF8", nullptr};
  // The last argument, 1, makes libpq read dbname as a whole connection string. client_encoding
  // comes after it in the list and therefore wins.
  connection_.reset(PQconnectdbParams(keywords, values, 1));
  // Null means only that memory ran out; after any other failure there is a connection object that
  // holds the error message.
  if (!connection_) {
    throw RecordsError(name_ + ": cannot connect: out of memory");
  }
  // The server's notices would go to standard error.
  PQsetNoticeProcessor(connection_.get(), ignore_notice, nullptr);
  if (PQstatus(connection_.get()) != CONNECTION_OK) {
    throw RecordsError(
        name_ + ": cannot connect: " + clean_line(PQerrorMessage(connection_.get()), password_));
  }
}

void PostgresDatabase::fail(const std::string& what, const char* detail) const {
  throw RecordsError(name_ + ": " + what + clean_line(detail, password_));
}

void PostgresDatabase::reconnect_if_dropped() {
  // PQstatus tells what libpq last knew and does not ask the server, so a connection lost since
  // then shows only when a statement fails.
  if (PQstatus(connection_.get()) == CONNECTION_OK) {
    return;
  }
  // A new connection would not have the transaction's earlier statements, and the later ones would
  // be committed without them. The caller has to roll back and start again.
  if (in_transaction_) {
    fail("the server went away: ", PQerrorMessage(connection_.get()));
  }
  PQreset(connection_.get());
  if (PQstatus(connection_.get()) != CONNECTION_OK) {
    fail("the server cannot be reached: ", PQerrorMessage(connection_.get()));
  }
}

void PostgresDatabase::run(std::string_view sql, std::span<const SqlValue> values,
                           const std::function<void(const SqlRow&)>& row) {
  reconnect_if_dropped();
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
  texts.reserve(values.size());
  for (const SqlValue& value : values) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      texts.push_back(std::to_string(*number));
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      texts.push_back(*text);
    } else {
      // Keeps texts in step with values; the loop below passes a null pointer in its place.
      texts.emplace_back();
    }
  }
  // The pointers are taken only once texts is complete, as strings that move when a vector grows
  // can leave earlier pointers dangling.
  for (std::size_t i = 0; i < values.size(); ++i) {
    pointers.push_back(std::holds_alternative<std::nullptr_t>(values[i]) ? nullptr
                                                                         : texts[i].c_str());
  }
  const std::string statement(sql);
  // No parameter types are given, so the server infers them from the statement; the final 0 asks
  // for results as text, which SqlRow reads.
  const std::unique_ptr<PGresult, ResultFree> result(
      PQexecParams(connection_.get(), statement.c_str(), static_cast<int>(values.size()), nullptr,
                   pointers.data(), nullptr, nullptr, 0));
  // No result at all, as when memory runs out, is handled like a fatal error.
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK) {
    return;
  }
  if (status != PGRES_TUPLES_OK) {
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // Only the server's own errors have a state; libpq's mean the connection is lost.
    if (state == nullptr || PQstatus(connection_.get()) != CONNECTION_OK) {
      fail("the server went away: ", PQerrorMessage(connection_.get()));
    }
    if (std::string_view(state) == "53100") {
      fail("the server's disk is full", "");
    }
    // Only the primary message is passed on, without the server's detail or hint.
    fail("", PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
  }
  // The whole result is already in memory here, so the callback may throw without leaving the
  // connection halfway through a reply.
  const int rows = PQntuples(result.get());
  for (int i = 0; i < rows; ++i) {
    row(PostgresRow(result.get(), i));
  }
}

void PostgresDatabase::begin() {
  run("BEGIN");
  // Set only after BEGIN has worked, so that BEGIN itself may still reopen a dropped connection.
  in_transaction_ = true;
}

void PostgresDatabase::commit() {
  run("COMMIT");
  // Not reached when COMMIT fails; in_transaction() then calls rollback(), which clears the flag.
  in_transaction_ = false;
}

void PostgresDatabase::rollback() noexcept {
  // Cleared even when the connection is lost, so that the next statement may reconnect; the server
  // drops an open transaction with its connection.
  in_transaction_ = false;
  if (PQstatus(connection_.get()) == CONNECTION_OK) {
    // Uses PQexec and not run(), which may throw and would end the program from a noexcept
    // function.
    PQclear(PQexec(connection_.get(), "ROLLBACK"));
  }
}

}  // namespace trimbench
