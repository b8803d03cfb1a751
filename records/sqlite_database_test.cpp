#include "records/sqlite_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "ports/testing/temp_dir.h"
#include "records/records_error.h"

namespace trimbench {
namespace {

std::string made(const std::string& path) {
  std::ofstream{path};
  return path;
}

std::string journal_mode(SqliteDatabase& database) {
  std::string mode;
  database.run("PRAGMA journal_mode", {}, [&](const SqlRow& row) { mode = row.string(0); });
  return mode;
}

// A new file, and another connection to it in the middle of writing, as a second bench is
// when both open the file at the same moment.
class SqliteFirstOpenTest : public ::testing::Test {
 protected:
  SqliteFirstOpenTest() {
    writer.begin();
    writer.run("CREATE TABLE notes (text TEXT)");
  }

  testing::TempDir folder;
  std::string path = made(folder.file("records.sqlite"));
  SqliteDatabase writer{path};
  std::vector<int> waits;
};

TEST_F(SqliteFirstOpenTest, TheSwitchToTheLogWaitsForAnotherWriterAndThenTakesPlace) {
  SqliteDatabase opening(path, nullptr, [&](int milliseconds) {
    waits.push_back(milliseconds);
    writer.commit();
  });
  opening.prepare_writes();
  EXPECT_EQ(waits, std::vector<int>{5});
  SqliteDatabase later(path);
  EXPECT_EQ(journal_mode(later), "wal");
  // What the other writer committed is kept.
  later.run("SELECT count(*) FROM notes", {}, [](const SqlRow&) {});
}

TEST_F(SqliteFirstOpenTest, TheSwitchToTheLogGivesUpAfterTenSecondsInOneLine) {
  int waited = 0;
  SqliteDatabase opening(path, nullptr, [&](int milliseconds) { waited += milliseconds; });
  try {
    opening.prepare_writes();
    ADD_FAILURE() << "no failure";
  } catch (const RecordsError& error) {
    EXPECT_EQ(std::string(error.what()), path + ": another process keeps it locked");
  }
  EXPECT_EQ(waited, 10'000);
  writer.rollback();
  EXPECT_EQ(journal_mode(opening), "delete");
}

}  // namespace
}  // namespace trimbench
