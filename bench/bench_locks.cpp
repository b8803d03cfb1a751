/*
 * Takes, awaits, frees and probes one-byte locks through fcntl's open-file-description commands.
 * lock_byte makes one non-blocking try and leaves the cause of a failure in errno, which
 * lock_within hands straight to held_elsewhere: a held byte is tried again until the deadline,
 * another error is refused at once.
 */
#include "bench_locks.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "bench_refusal.h"

namespace trimbench {

namespace {

struct flock byte_lock(short type, off_t byte) {
  // The braces zero l_pid, which the F_OFD commands require.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

}  // namespace

bool lock_byte(int fd, off_t byte, short type) {
  struct flock lock = byte_lock(type, byte);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

bool held_elsewhere(int error) {
  return error == EAGAIN || error == EACCES;
}

void lock_within(int fd, off_t byte, short type, std::chrono::milliseconds wait,
                 const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!lock_byte(fd, byte, type)) {
    if (!held_elsewhere(errno)) {
      refuse_failed("cannot lock ", what);
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      if (wait <= std::chrono::milliseconds::zero()) {
        refuse(what + " is locked by another process");
      }
      char waited[32];
      std::snprintf(waited, sizeof waited, "%g", static_cast<double>(wait.count()) / 1000);
      refuse(what + " is locked by another process, still after " + waited + " s");
    }
    // The last sleep is cut to the time left, and one more try follows it: a 12 ms wait sleeps
    // about 5, 5 and 2 ms.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(5)));
  }
}

bool unlock_byte(int fd, off_t byte) {
  struct flock lock = byte_lock(F_UNLCK, byte);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool byte_locked_elsewhere(int fd, off_t byte) {
  // A write lock conflicts with read locks too, so either kind is found; l_type comes back as
  // F_UNLCK where nothing conflicts.
  struct flock lock = byte_lock(F_WRLCK, byte);
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace trimbench
