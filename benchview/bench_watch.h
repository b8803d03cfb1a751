#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "bench/change_wait.h"
#include "bench/shared_bench.h"

namespace trimbench {

// Sleeps on a bench's change counter for the live view, whose own sleep is the terminal's: a
// thread of its own waits on the record's futex and makes a descriptor readable, which the
// terminal's sleep watches beside the keys, once the counter moves. Throws a Failure when
// the descriptor or the thread cannot be had.
class BenchWatch {
 public:
  explicit BenchWatch(std::chrono::milliseconds sleep_limit = longest_sleep);
  ~BenchWatch();
  BenchWatch(const BenchWatch&) = delete;
  BenchWatch& operator=(const BenchWatch&) = delete;

  int descriptor() const { return event_; }
  // From now on the descriptor becomes readable once the state's changes differ from seen; the
  // same state and count again go on with the watch as it is. The thread is asked to let go of
  // a state it waits on, but not waited for: until holds() says otherwise, that state must stay
  // mapped.
  void watch(SharedBench& state, std::uint64_t seen);
  // Whether the thread may still touch the state.
  bool holds(const SharedBench& state);
  // The thread no longer touches any state, as before the state is unmapped; the descriptor is
  // read empty. Waits for the thread, up to its sleep's limit.
  void stop();

 private:
  void run();
  void take_event();
  void let_go();

  std::chrono::milliseconds sleep_limit_;
  int event_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The watch to begin next.
  SharedBench* asked_state_ = nullptr;
  std::uint64_t asked_seen_ = 0;
  bool asked_ = false;
  // The state the thread waits on, and the count it waits to move from.
  SharedBench* on_ = nullptr;
  std::uint64_t on_seen_ = 0;
  bool ending_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace trimbench
