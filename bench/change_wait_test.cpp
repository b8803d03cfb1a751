#include "bench/change_wait.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "bench/board_model.h"
#include "bench/simulated_bench.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;

// The record in memory that a forked process shares, as the bench file is shared.
struct SharedRecord {
  SharedRecord() {
    memory = mmap(nullptr, sizeof(SharedBench), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                  -1, 0);
    EXPECT_NE(memory, MAP_FAILED);
    state = new (memory) SharedBench{};
    make_fresh_bench(*state, Board::m517);
  }
  ~SharedRecord() { munmap(memory, sizeof(SharedBench)); }

  void* memory = nullptr;
  SharedBench* state = nullptr;
};

// Whether the process sleeps on a futex now, as the kernel tells.
bool asleep_on_futex(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  file >> where;
  return where.find("futex") != std::string::npos;
}

// Whether the view's process ended of itself, with status 0, by the deadline; one that sleeps
// on is ended.
::testing::AssertionResult ended_well(pid_t view, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  bool ended = false;
  while (!(ended = waitpid(view, &status, WNOHANG) == view) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  if (!ended) {
    kill(view, SIGKILL);
    waitpid(view, &status, 0);
    return ::testing::AssertionFailure() << "the view slept on";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return ::testing::AssertionFailure() << "the view ended with status " << status;
  }
  return ::testing::AssertionSuccess();
}

// A view in another process sleeps until a program's write changes the bench: the futex is the
// record's, not the process's own. The write is made only once the view sleeps, so nothing but
// the writer's wake can end its sleep.
TEST(ChangeWait, AWriteThatChangesTheBenchWakesAViewAsleepInAnotherProcess) {
  SharedRecord record;
  SimulatedBench bench(*record.state);
  const std::uint64_t seen = load(record.state->changes);
  const pid_t view = fork();
  if (view == 0) {
    const std::atomic<bool> stop{false};
    _exit(wait_for_change(*record.state, seen, stop) ? 0 : 1);
  }
  const auto patience = std::chrono::steady_clock::now() + 20s;
  while (!asleep_on_futex(view) && std::chrono::steady_clock::now() < patience) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(asleep_on_futex(view));
  bench.write(704, 1);
  bench.write(705, 2);
  EXPECT_TRUE(ended_well(view, patience));
}

// Without a view asleep a write leaves the futex alone; a view asleep is woken by the first
// write that changes the bench, which clears the word, so the writes after it wake nothing.
TEST(ChangeWait, OnlyTheFirstChangeWhileAViewSleepsWakesIt) {
  SharedRecord record;
  SimulatedBench bench(*record.state);
  bench.write(705, 1);
  EXPECT_EQ(load(record.state->views_waiting), 0U);
  store(record.state->views_waiting, 1U);  // as a view going to sleep leaves it
  bench.write(705, 1);
  EXPECT_EQ(load(record.state->views_waiting), 1U) << "a write that changes nothing wakes none";
  bench.write(705, 2);
  EXPECT_EQ(load(record.state->views_waiting), 0U);
}

TEST(ChangeWait, AViewSeesAChangeBeforeItSleepsAndCanBeStopped) {
  SharedRecord record;
  SimulatedBench bench(*record.state);
  std::atomic<bool> stop{false};
  const std::uint64_t seen = load(record.state->changes);
  bench.write(705, 3);
  EXPECT_TRUE(wait_for_change(*record.state, seen, stop)) << "changed already";

  bool moved = true;
  std::thread view([&] { moved = wait_for_change(*record.state, seen + 1, stop); });
  stop = true;
  stop_waiting(*record.state);
  view.join();
  EXPECT_FALSE(moved);
}

// The wake that should end a sleep may never reach it: the file under the futex was cut short and
// the waker's page is the guard's memory now. A sleep looks again within its limit all the same,
// and finds the stop.
TEST(ChangeWait, AStopWhoseWakeIsLostEndsTheSleepWithinItsLimit) {
  SharedRecord record;
  const std::uint64_t seen = load(record.state->changes);
  const pid_t view = fork();
  if (view == 0) {
    std::atomic<bool> stop{false};
    std::thread sleeper([&] { _exit(wait_for_change(*record.state, seen, stop, 10ms) ? 1 : 0); });
    while (load(record.state->views_waiting) == 0) {
      std::this_thread::yield();
    }
    stop = true;  // and no wake
    sleeper.join();
    _exit(2);
  }
  EXPECT_TRUE(ended_well(view, std::chrono::steady_clock::now() + 20s));
}

}  // namespace
}  // namespace trimbench
