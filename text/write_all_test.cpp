/*
 * Checks write_all on a pipe emptied in pieces, on descriptors that fail, and on an empty text.
 */
#include "text/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <thread>

namespace trimbench {
namespace {

// More than a pipe holds, so that the writer goes on after each part the reader takes.
TEST(WriteAll, EveryByteReachesAReaderThatTakesThemInParts) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  const std::string sent(1 << 20, 'x');
  std::string received;
  // On one thread the write would block for ever once the pipe is full, as nobody would read.
  std::thread reader([&] {
    std::array<char, 4096> buffer{};
    for (ssize_t got; (got = ::read(ends[0], buffer.data(), buffer.size())) > 0;) {
      received.append(buffer.data(), static_cast<std::size_t>(got));
    }
  });
  EXPECT_EQ(write_all(ends[1], sent), 0);
  ::close(ends[1]);
  // The write end is closed by now, so read returns 0 and the loop ends; were it open, join would
  // never return.
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received.size(), sent.size());
}

TEST(WriteAll, AFailureGivesItsErrorNumber) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(write_all(full, "abc"), ENOSPC);
  ::close(full);
  EXPECT_EQ(write_all(-1, "abc"), EBADF);
}

TEST(WriteAll, NothingToWriteWritesNothing) {
  EXPECT_EQ(write_all(-1, ""), 0) << "no write was tried";
}

}  // namespace
}  // namespace trimbench
