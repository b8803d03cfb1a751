#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "bench/shared_bench.h"

namespace trimbench {

// Sleeps on a bench's change counter for the live view, whose own sleep is the terminal's: a
// thread of its own waits on the record's futex and makes a descriptor readable, which the
// terminal's sleep watches beside the keys, once the counter moves. Throws a Failure when
// the descriptor or the thread cannot be had.
class BenchWatch {
 public:
  BenchWatch();
  ~BenchWatch();
  BenchWatch(const BenchWatch&) = delete;
  BenchWatch& operator=(const BenchWatch&) = delete;

  int descriptor() const { return event_; }
  // From now on the descriptor becomes readable once the state's changes differ from seen; the
  // same state and count again go on with the watch as it is.
  void watch(SharedBench& state, std::uint64_t seen);
  // The thread no longer touches the state, as before the state is unmapped; the descriptor is
  // read empty.
  void stop();

 private:
  void run();
  void take_event();

  int event_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  SharedBench* state_ = nullptr;
  std::uint64_t seen_ = 0;
  bool asked_ = false;    // a watch is to begin
  bool waiting_ = false;  // the thread waits on the state
  bool ending_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace trimbench
