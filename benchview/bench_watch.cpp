#include "benchview/bench_watch.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#include "bench/change_wait.h"
#include "text/failure.h"

namespace trimbench {

namespace {

constexpr const char* watch_failed = "cannot watch the bench for changes";

}  // namespace

BenchWatch::BenchWatch(std::chrono::milliseconds sleep_limit)
    : sleep_limit_(sleep_limit), event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (event_ < 0) {
    throw Failure(failed_call(watch_failed, errno));
  }
  // The terminal's signals are the main thread's to take, where its sleep watches for them; a
  // fault of the thread's own, as on a bench file cut short, is still its own.
  sigset_t others;
  sigfillset(&others);
  for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) {
    sigdelset(&others, fault);
  }
  sigset_t kept;
  if (const int error = pthread_sigmask(SIG_BLOCK, &others, &kept)) {
    close(event_);
    throw Failure(failed_call(watch_failed, error));
  }
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    close(event_);
    // A thread refused, as by the user's process limit, is told as what it stops.
    try {
      throw;
    } catch (const std::system_error& error) {
      throw Failure(failed_call(watch_failed, error.code().value()));
    }
  }
  // Back as it was: the same call with the set it gave cannot fail.
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

BenchWatch::~BenchWatch() {
  stop();
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
  close(event_);
}

void BenchWatch::watch(SharedBench& state, std::uint64_t seen) {
  const std::lock_guard lock(mutex_);
  const bool on_it = !asked_ && on_ == &state && on_seen_ == seen;
  const bool asked_for_it = asked_ && asked_state_ == &state && asked_seen_ == seen;
  if (on_it || asked_for_it) {
    return;
  }
  take_event();
  asked_state_ = &state;
  asked_seen_ = seen;
  asked_ = true;
  let_go();
  changed_.notify_all();
}

bool BenchWatch::holds(const SharedBench& state) {
  const std::lock_guard lock(mutex_);
  return on_ == &state || (asked_ && asked_state_ == &state);
}

void BenchWatch::stop() {
  std::unique_lock lock(mutex_);
  asked_ = false;
  let_go();
  changed_.wait(lock, [this] { return on_ == nullptr; });
  take_event();
}

// Asks the thread to leave the state it waits on, if any; with the mutex held.
void BenchWatch::let_go() {
  if (on_ != nullptr) {
    stop_.store(true, std::memory_order_seq_cst);
    stop_waiting(*on_);
  }
}

void BenchWatch::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return asked_ || ending_; });
    if (ending_) {
      return;
    }
    asked_ = false;
    on_ = asked_state_;
    on_seen_ = asked_seen_;
    stop_.store(false, std::memory_order_seq_cst);
    SharedBench& state = *on_;
    const std::uint64_t seen = on_seen_;
    lock.unlock();
    const bool moved = wait_for_change(state, seen, stop_, sleep_limit_);
    if (moved) {
      const std::uint64_t one = 1;
      // Only a full counter fails, and then the descriptor is readable already.
      [[maybe_unused]] const ssize_t written = write(event_, &one, sizeof one);
    }
    lock.lock();
    on_ = nullptr;
    changed_.notify_all();
  }
}

void BenchWatch::take_event() {
  std::uint64_t count = 0;
  // Empty already, or now.
  [[maybe_unused]] const ssize_t taken = read(event_, &count, sizeof count);
}

}  // namespace trimbench
