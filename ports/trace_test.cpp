/*
 * Drives TraceFile and TracingBus against real files, FIFOs and pipes, and checks the bytes that
 * arrive or the message of the exception thrown. Accesses go through the bus to an AnsweringBus
 * and gather as lines in memory, so a test has to flush before it can read them back. Where
 * flushing by itself is under test, a clock from the test replaces the steady one. Pipes are
 * passed as /dev/fd paths, which TraceFile duplicates, so destroying a bus closes only its own
 * copy of the descriptor.
 */
#include "ports/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "ports/port_map.h"
#include "ports/testing/answering_bus.h"
#include "ports/testing/temp_dir.h"
#include "text/failure.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;

// Gives the refusal's message, or "accepted" when the file opens. Another kind of exception passes
// through and fails the test.
std::string refusal_of(const std::string& path) {
  try {
    TracingBus bus(TraceFile(path), std::make_unique<testing::AnsweringBus>());
  } catch (const StartRefusal& error) {
    return error.what();
  }
  return "accepted";
}

std::string descriptor_path(int fd) {
  return "/dev/fd/" + std::to_string(fd);
}

// Both ends of a pipe, closed at the end unless closed before.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0); }
  ~Pipe() {
    close_reader();
    ::close(ends[1]);
  }
  // Sets the end to -1 so that the destructor does not close the same number again, which by then
  // may belong to another file.
  void close_reader() {
    if (ends[0] >= 0) {
      ::close(ends[0]);
      ends[0] = -1;
    }
  }
  // Reads to the end of the pipe, which comes only once every copy of the write end is closed.
  // With one still open it would wait forever.
  std::string read_all() {
    std::string text;
    std::array<char, 256> bytes{};
    for (ssize_t n; (n = ::read(ends[0], bytes.data(), bytes.size())) > 0;) {
      text.append(bytes.data(), static_cast<std::size_t>(n));
    }
    return text;
  }
  std::array<int, 2> ends{-1, -1};
};

class TraceTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  // Built from dir_, so it must be declared after it. The file itself does not exist until a test
  // makes it.
  std::string path_ = dir_.file("trace");
};

TEST_F(TraceTest, WritesOneLinePerAccessOnFlush) {
  auto lines = std::make_unique<testing::AnsweringBus>();
  lines->answer(m517_digital_in_first, 90);
  TracingBus bus(TraceFile(path_), std::move(lines));
  bus.write(m517_digital_out_first, 90);
  EXPECT_EQ(bus.read(m517_digital_in_first), 90);
  EXPECT_EQ(bus.read(board_base), 255);
  bus.write(65535, 0);
  EXPECT_EQ(testing::file_text(path_), "") << "lines gather until a flush";
  bus.flush();
  EXPECT_EQ(testing::file_text(path_), "w 716 90\nr 718 90\nr 704 255\nw 65535 0\n");
}

TEST_F(TraceTest, CreatesTheFileForItsOwnerOnlyAndAppends) {
  // The mode given to open counts only for a file it creates, so this existing one needs its 0600
  // set by hand.
  std::ofstream(path_) << "w 1 1\n";
  ::chmod(path_.c_str(), 0600);
  const std::string fresh = dir_.file("fresh");
  for (const std::string& path : {path_, fresh}) {
    TracingBus bus(TraceFile(path), std::make_unique<testing::AnsweringBus>());
    bus.write(704, 15);
    bus.flush();
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
  }
  EXPECT_EQ(testing::file_text(path_), "w 1 1\nw 704 15\n");
  EXPECT_EQ(testing::file_text(fresh), "w 704 15\n");
}

TEST_F(TraceTest, FlushesByItselfOnceManyLinesGather) {
  // The clock stands still, so no line ever ages and only the full buffer can cause a flush. Lines
  // are 9 bytes: after 7281 of them 65529 bytes wait, fewer than 16 are left of 65536, and the
  // next write flushes first. The last lines of the 20000 stay in memory, which keeps the file
  // shorter than the whole.
  TracingBus bus(TraceFile(path_), std::make_unique<testing::AnsweringBus>(),
                 [] { return TracingBus::Clock::time_point{}; });
  for (int i = 0; i < 20000; ++i) {
    bus.write(704, 15);
  }
  const std::string early = testing::file_text(path_);
  EXPECT_FALSE(early.empty());
  EXPECT_LT(early.size(), 20000U * 9);
  EXPECT_EQ(early.back(), '\n') << "only whole lines go out";
}

TEST_F(TraceTest, FlushesByItselfOnceTheOldestLineIsATenthOfASecondOld) {
  // Starts an hour past the zero time that oldest_ begins with, so a first line that was not
  // stamped would look an hour old and go out at once.
  auto now = TracingBus::Clock::time_point{} + 1h;
  TracingBus bus(TraceFile(path_), std::make_unique<testing::AnsweringBus>(),
                 [&now] { return now; });
  bus.write(704, 1);
  now += 60ms;
  bus.write(705, 2);
  now += 39ms;
  bus.write(706, 3);
  EXPECT_EQ(testing::file_text(path_), "");
  now += 1ms;
  // The first line is now 60 + 39 + 1 = 100 ms old, which just reaches the limit. The new line is
  // added before the age is checked, so it goes out with the others.
  bus.write(707, 4);
  EXPECT_EQ(testing::file_text(path_), "w 704 1\nw 705 2\nw 706 3\nw 707 4\n");
  // The age counts from the first line that waits again.
  now += 90ms;
  // Finds the buffer empty and restarts the age, so the next write sees 90 ms, not the 180 ms
  // since the flush.
  bus.write(708, 5);
  now += 90ms;
  bus.write(709, 6);
  EXPECT_EQ(testing::file_text(path_), "w 704 1\nw 705 2\nw 706 3\nw 707 4\n");
}

TEST_F(TraceTest, ASignalHandlerWritesOutWhatWaits) {
  TracingBus bus(TraceFile(path_), std::make_unique<testing::AnsweringBus>());
  bus.write(704, 15);
  bus.write(705, 255);
  bus.flush_in_signal_handler();
  EXPECT_EQ(testing::file_text(path_), "w 704 15\nw 705 255\n");
  // The handler's version sets the waiting length to 0, so this flush finds nothing to write.
  bus.flush();
  EXPECT_EQ(testing::file_text(path_), "w 704 15\nw 705 255\n") << "nothing goes out twice";
}

TEST_F(TraceTest, RefusesWhatItMayNotAppendTo) {
  const std::string target = dir_.file("someone else's");
  std::ofstream(target) << "theirs\n";
  const std::string link = dir_.file("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Pipe read_only;
  Pipe no_reader;
  no_reader.close_reader();
  const std::string missing = dir_.file("no/such/dir");

  // The missing path, the directory, the link and the FIFO fail in open, and /dev/null opens but
  // is turned down for its kind. The /dev/fd paths are checked for their access mode first, and
  // only the pipe without a reader gets as far as the poll.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {missing, "No such file or directory"},
      {dir_.path(), "Is a directory"},
      {link, "it is a symbolic link"},
      {fifo, "it is a FIFO without a reader"},
      {"/dev/null", "it is not a regular file, pipe or FIFO"},
      {descriptor_path(read_only.ends[0]), "it is not open for writing"},
      {descriptor_path(no_reader.ends[1]), "it is a pipe without a reader"},
      {"/dev/fd/999", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_of(c.path), "cannot open trace file " + c.path + ": " + c.reason);
  }
  EXPECT_EQ(testing::file_text(target), "theirs\n");
}

TEST_F(TraceTest, WritesIntoAFifoOrPipeThatHasAReader) {
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader must be there before TraceFile opens the FIFO. Without O_NONBLOCK this open would
  // itself wait for a writer.
  const int fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo_reader, 0);
  Pipe pipe;
  for (const std::string& path : {fifo, descriptor_path(pipe.ends[1])}) {
    TracingBus bus(TraceFile(path), std::make_unique<testing::AnsweringBus>());
    bus.write(720, 7);
    bus.flush();
  }
  std::array<char, 64> bytes{};
  EXPECT_EQ(::read(fifo_reader, bytes.data(), bytes.size()), 8);
  EXPECT_EQ(std::string(bytes.data(), 8), "w 720 7\n");
  ::close(fifo_reader);
  ::close(pipe.ends[1]);
  pipe.ends[1] = -1;
  EXPECT_EQ(pipe.read_all(), "w 720 7\n");
}

// The reader holds off until the FIFO is full: from then on each write must wait for it, not fail.
TEST_F(TraceTest, AFifoWhoseReaderStallsHoldsTheProgramUpAndLosesNothing) {
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // One page, so that the first flush fills it whole.
  const int capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  // Clears O_NONBLOCK, so that the thread's read waits for more lines instead of ending the loop
  // on an empty FIFO.
  ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
  std::atomic<bool> writer_done{false};
  std::string received;
  std::thread reading([&] {
    int waiting = 0;
    // Reading starts once the FIFO is full. The flag ends the wait if the writer stops before
    // filling it.
    while (!writer_done && (::ioctl(reader, FIONREAD, &waiting) != 0 || waiting < capacity)) {
      std::this_thread::yield();
    }
    std::array<char, 4096> bytes{};
    for (ssize_t n; (n = ::read(reader, bytes.data(), bytes.size())) > 0;) {
      received.append(bytes.data(), static_cast<std::size_t>(n));
    }
  });
  std::string sent;
  std::string error;
  {
    // The inner block destroys the bus and so closes the write end, without which the reader would
    // never see the end and join would hang.
    TracingBus bus(TraceFile(fifo), std::make_unique<testing::AnsweringBus>());
    try {
      for (int i = 0; i < 20000; ++i) {
        // Wraps at 256, so 300 is written as 44. The changing values make lines that are lost or
        // swapped show up.
        const auto value = static_cast<std::uint8_t>(i);
        bus.write(704, value);
        sent += "w 704 " + std::to_string(value) + "\n";
      }
      bus.flush();
    } catch (const std::runtime_error& failure) {
      error = failure.what();
    }
  }
  writer_done = true;
  reading.join();
  ::close(reader);
  EXPECT_EQ(error, "");
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the lines came out of order";
}

// The signal each failure raises is taken back, or this test would end with it.
TEST_F(TraceTest, AWriteThatFailsIsAnError) {
  Pipe pipe;
  const std::string pipe_path = descriptor_path(pipe.ends[1]);
  TracingBus to_pipe(TraceFile(pipe_path), std::make_unique<testing::AnsweringBus>());
  // Only now, since TraceFile would have refused a pipe whose reader had already gone.
  pipe.close_reader();
  to_pipe.write(704, 15);
  try {
    to_pipe.flush();
    ADD_FAILURE() << "the broken pipe went unnoticed";
  } catch (const RunFailure& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write trace file " + pipe_path + ": Broken pipe");
  }

  TracingBus to_file(TraceFile(path_), std::make_unique<testing::AnsweringBus>());
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Three lines of 9 bytes make 27, past the limit of 20. Only the soft limit drops, so it can be
  // raised again afterwards.
  const rlimit small{20, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  for (int i = 0; i < 3; ++i) {
    to_file.write(704, 15);
  }
  // The limit holds for the whole process, so the message is kept here and compared only after the
  // old limit is back.
  std::string error;
  try {
    to_file.flush();
  } catch (const RunFailure& failure) {
    error = failure.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(error, "cannot write trace file " + path_ + ": File too large");
}

}  // namespace
}  // namespace trimbench
