#include "bench/change_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace trimbench {

namespace {

constexpr std::uint32_t waiting = 1;

// Not a private futex: the record is shared by processes.
long futex(std::uint32_t& word, int operation, std::uint32_t value,
           const timespec* timeout = nullptr) {
  return syscall(SYS_futex, &word, operation, value, timeout, nullptr, 0);
}

}  // namespace

void wake_views(SharedBench& state) {
  if (shared(state.views_waiting).exchange(0, std::memory_order_seq_cst) != 0) {
    futex(state.views_waiting, FUTEX_WAKE, INT_MAX);
  }
}

bool wait_for_change(SharedBench& state, std::uint64_t seen, const std::atomic<bool>& stop,
                     std::chrono::milliseconds sleep_limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sleep_limit);
  const timespec limit{static_cast<time_t>(seconds.count()),
                       static_cast<long>(std::chrono::nanoseconds(sleep_limit - seconds).count())};
  for (;;) {
    if (stop.load(std::memory_order_seq_cst)) {
      return false;
    }
    shared(state.views_waiting).exchange(waiting, std::memory_order_seq_cst);
    if (shared(state.changes).load(std::memory_order_seq_cst) != seen) {
      return true;
    }
    if (stop.load(std::memory_order_seq_cst)) {
      return false;
    }
    // Returns at once if a writer has cleared the word meanwhile. A mapping the guard has put
    // fresh memory over faults no more, so a failure only sends it round again; so does the end
    // of the sleep's limit.
    if (futex(state.views_waiting, FUTEX_WAIT, waiting, &limit) != 0 && errno == EFAULT) {
      return true;
    }
  }
}

void stop_waiting(SharedBench& state) {
  shared(state.views_waiting).store(0, std::memory_order_seq_cst);
  futex(state.views_waiting, FUTEX_WAKE, INT_MAX);
}

}  // namespace trimbench
