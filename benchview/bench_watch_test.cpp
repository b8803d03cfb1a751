#include "benchview/bench_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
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
