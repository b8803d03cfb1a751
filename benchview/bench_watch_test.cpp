#include "benchview/bench_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/simulated_bench.h"

namespace trimbench {
namespace {

bool readable(int descriptor, int milliseconds) {
  pollfd ready{descriptor, POLLIN, 0};
  return poll(&ready, 1, milliseconds) == 1;
}

// The live view sleeps in the terminal, which watches the descriptor: it must become readable
// once the bench changes, and not while the watch is stopped, as it is before a bench is let go.
TEST(BenchWatch, ItsDescriptorTellsOfAChangeWhileItWatches) {
  constexpr int patience_ms = 20000;
  SimulatedBench bench(Board::m517);
  BenchWatch watch;
  watch.watch(bench.state(), load(bench.state().changes));
  EXPECT_FALSE(readable(watch.descriptor(), 0));
  bench.write(705, 1);
  EXPECT_TRUE(readable(watch.descriptor(), patience_ms));

  watch.watch(bench.state(), load(bench.state().changes));
  EXPECT_FALSE(readable(watch.descriptor(), 0)) << "read empty for the next watch";
  watch.stop();
  bench.write(705, 2);
  EXPECT_FALSE(readable(watch.descriptor(), 0));
  watch.watch(bench.state(), load(bench.state().changes) - 1);
  EXPECT_TRUE(readable(watch.descriptor(), patience_ms)) << "changed before it watched";
}

// The thread of this process that sleeps on the futex word, as the kernel tells, and how often
// it has slept so far; none while no thread sleeps there.
std::optional<long> sleeps_of_sleeper_on(const void* word) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", word);
  const std::string futex_call = std::to_string(SYS_futex) + " " + address + " ";
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream call_file(task.path() / "syscall");
    std::string call;
    std::getline(call_file, call);
    if (!call.starts_with(futex_call)) {
      continue;
    }
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) {
        return std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return std::nullopt;
}

// The same watch asked again, as the view asks before every sleep, leaves the thread asleep.
TEST(BenchWatch, TheSameWatchAskedAgainWakesNothing) {
  SimulatedBench bench(Board::m517);
  BenchWatch watch;
  const void* word = &bench.state().views_waiting;
  watch.watch(bench.state(), load(bench.state().changes));
  std::optional<long> before;
  while (!(before = sleeps_of_sleeper_on(word))) {
    std::this_thread::yield();
  }
  for (int asked = 0; asked < 100; ++asked) {
    watch.watch(bench.state(), load(bench.state().changes));
  }
  std::optional<long> after;
  while (!(after = sleeps_of_sleeper_on(word))) {
    std::this_thread::yield();
  }
  EXPECT_EQ(after, before);
}

// A watch asked for another state lets go of the one it sleeps on at once, whatever its sleep's
// limit: the other state's change is told.
TEST(BenchWatch, ANewStateIsWatchedAtOnce) {
  constexpr int patience_ms = 20000;
  SimulatedBench first(Board::m517);
  SimulatedBench second(Board::m517);
  BenchWatch watch(std::chrono::hours(1));
  watch.watch(first.state(), load(first.state().changes));
  while (load(first.state().views_waiting) == 0) {
    std::this_thread::yield();
  }
  watch.watch(second.state(), load(second.state().changes));
  second.write(705, 1);
  EXPECT_TRUE(readable(watch.descriptor(), patience_ms));
  EXPECT_FALSE(watch.holds(first.state()));
}

// A view that opens its bench afresh asks for the new state straight after the old: the new one
// is held, whether or not the thread has taken up the old one yet.
TEST(BenchWatch, AStateAskedForStraightAfterAnotherIsTheOneHeld) {
  SimulatedBench first(Board::m517);
  SimulatedBench second(Board::m517);
  const std::uint64_t seen = load(first.state().changes);
  ASSERT_EQ(load(second.state().changes), seen);
  BenchWatch watch(std::chrono::hours(1));
  for (int asked = 0; asked < 100; ++asked) {
    watch.watch(first.state(), seen);
    watch.watch(second.state(), seen);
    ASSERT_TRUE(watch.holds(second.state())) << "ask " << asked;
  }
}

// What the thread told just before a stop is read away with it.
TEST(BenchWatch, AStopLeavesTheDescriptorEmpty) {
  constexpr int patience_ms = 20000;
  SimulatedBench bench(Board::m517);
  BenchWatch watch;
  bench.write(705, 1);
  watch.watch(bench.state(), load(bench.state().changes) - 1);
  ASSERT_TRUE(readable(watch.descriptor(), patience_ms));
  watch.stop();
  EXPECT_FALSE(readable(watch.descriptor(), 0));
}

}  // namespace
}  // namespace trimbench
