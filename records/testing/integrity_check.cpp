/*
 * Runs SQLite's integrity check on a database through a connection of its own, and joins the rows
 * into one text.
 */
#include "records/testing/integrity_check.h"

#include "records/sqlite_database.h"

namespace trimbench::testing {

std::string integrity_of(const std::string& path) {
  SqliteDatabase database(path);
  std::string result;
  database.run("PRAGMA integrity_check", {},
               [&](const SqlRow& row) { result += row.string(0) + "\n"; });
  return result;
}

}  // namespace trimbench::testing
