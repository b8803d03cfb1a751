#include "benchview/bench_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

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

}  // namespace
}  // namespace trimbench
