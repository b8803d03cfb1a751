#include "records/writer_turns.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

using Clock = WriterTurns::Clock;

const auto far = [] { return Clock::now() + std::chrono::seconds(20); };

// Whether any writer holds the byte of the turns file, as another open file sees it.
bool held(const std::string& database, short byte) {
  const int file = ::open(WriterTurns::file_of(database).c_str(), O_RDWR | O_CLOEXEC);
  if (file < 0) {
    return false;
  }
  struct flock asked {};
  asked.l_type = F_WRLCK;
  asked.l_whence = SEEK_SET;
  asked.l_start = byte;
  asked.l_len = 1;
  const bool locked = ::fcntl(file, F_OFD_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
  ::close(file);
  return locked;
}

// The writer that has just had its turn, and wants another at once, waits behind the one that
// was already waiting: back-to-back commits starve no one.
TEST(WriterTurnsTest, AWriterThatHasJustWrittenWaitsBehindTheOneWaiting) {
  testing::TempDir folder;
  const std::string database = folder.file("records.sqlite");
  WriterTurns first(database);
  WriterTurns second(database);
  std::mutex order_mutex;
  std::vector<char> order;
  const auto note = [&](char who) {
    const std::lock_guard lock(order_mutex);
    order.push_back(who);
  };
  ASSERT_TRUE(first.take(far()));
  std::thread waiting([&] {
    EXPECT_TRUE(second.take(far()));
    note('2');
    second.give_back();
  });
  // The second writer stands at the door, waiting for the turn.
  const Clock::time_point bound = far();
  while (!held(database, 0) && Clock::now() < bound) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(held(database, 0));
  first.give_back();
  EXPECT_TRUE(first.take(far()));
  note('1');
  first.give_back();
  waiting.join();
  EXPECT_EQ(order, (std::vector<char>{'2', '1'}));
}

TEST(WriterTurnsTest, ATurnKeptTooLongIsToldAndAWriterThatEndsGivesItUp) {
  testing::TempDir folder;
  const std::string database = folder.file("records.sqlite");
  WriterTurns waiting(database);
  {
    WriterTurns keeping(database);
    ASSERT_TRUE(keeping.take(far()));
    EXPECT_FALSE(waiting.take(Clock::now()));
    // The one that gave up stands at no door.
    EXPECT_FALSE(held(database, 0));
  }
  EXPECT_TRUE(waiting.take(Clock::now()));
  EXPECT_TRUE(held(database, 1));
  waiting.give_back();
  EXPECT_FALSE(held(database, 1));
}

// Where no file can be made beside the database, SQLite's lock alone keeps writers apart.
TEST(WriterTurnsTest, WithoutItsFileEveryWriterGoesAtOnce) {
  testing::TempDir folder;
  const std::string database = folder.file("missing/records.sqlite");
  WriterTurns first(database);
  WriterTurns second(database);
  EXPECT_TRUE(first.take(far()));
  EXPECT_TRUE(second.take(Clock::now()));
}

// Made private to the user, and never through a symbolic link.
TEST(WriterTurnsTest, ItsFileIsTheUsersAlone) {
  testing::TempDir folder;
  const std::string database = folder.file("records.sqlite");
  WriterTurns writer(database);
  ASSERT_TRUE(writer.take(far()));
  struct stat status {};
  ASSERT_EQ(::stat(WriterTurns::file_of(database).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  writer.give_back();

  const std::string linked = folder.file("linked.sqlite");
  const std::string target = folder.file("elsewhere");
  ASSERT_EQ(::symlink(target.c_str(), WriterTurns::file_of(linked).c_str()), 0);
  WriterTurns through_link(linked);
  EXPECT_TRUE(through_link.take(far()));
  EXPECT_NE(::access(target.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace trimbench
