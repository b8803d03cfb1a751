/*
 * Decides which writer goes next by polling for one-byte kernel locks on a file beside the
 * database. Taking a turn opens the file if needed, locks the door, then the turn, and releases
 * the door; giving back releases the turn. Where the file or its locks cannot be had, taking
 * succeeds without them.
 */
#include "records/writer_turns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace trimbench {

namespace {

constexpr short door = 0;
constexpr short turn = 1;

// How long a writer that waits sleeps between its tries: short, since a turn is short.
constexpr auto first_pause = std::chrono::microseconds(50);
constexpr auto longest_pause = std::chrono::milliseconds(2);

struct flock byte_lock(short type, short byte) {
  // Locks of the open-file kind require l_pid to be 0, which the empty braces see to.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

}  // namespace

WriterTurns::WriterTurns(std::string database_path) : path_(file_of(database_path)) {}

WriterTurns::~WriterTurns() {
  if (file_ >= 0) {
    ::close(file_);
  }
}

bool WriterTurns::lock(short byte, Clock::time_point deadline) {
  auto pause = std::chrono::duration_cast<Clock::duration>(first_pause);
  for (;;) {
    struct flock wanted = byte_lock(F_WRLCK, byte);
    if (::fcntl(file_, F_OFD_SETLK, &wanted) == 0) {
      return true;
    }
    // A file system without these locks lets every writer through: SQLite's own lock still
    // keeps them apart.
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      return true;
    }
    // The clock is read only after a try, so a deadline already past still allows one attempt.
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(pause);
    // The pauses run 50, 100, 200, 400, 800 and 1600 microseconds, then stay at 2000.
    pause = std::min<Clock::duration>(pause * 2, longest_pause);
  }
}

bool WriterTurns::open_file() {
  const int file =
      ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (file < 0) {
    return false;
  }
  struct stat status {};
  // Checked on the open descriptor, not the path, so the answer is about the very file that will
  // be locked.
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(file);
    return false;
  }
  file_ = file;
  return true;
}

void WriterTurns::unlock(short byte) {
  struct flock free = byte_lock(F_UNLCK, byte);
  ::fcntl(file_, F_OFD_SETLK, &free);
}

bool WriterTurns::take(Clock::time_point deadline) {
  if (file_ < 0 && !open_file()) {
    return true;
  }
  if (!lock(door, deadline)) {
    return false;
  }
  const bool taken = lock(turn, deadline);
  // The door is released even when the turn did not come in time; kept, it would block the writers
  // behind.
  unlock(door);
  holding_ = taken;
  return taken;
}

void WriterTurns::give_back() {
  if (holding_) {
    unlock(turn);
    holding_ = false;
  }
}

}  // namespace trimbench
