#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "bench/simulated_bench.h"
#include "console/console.h"
#include "console/fatal_error.h"
#include "console/terminal.h"
#include "m517_calibration/m517trim.h"
#include "ports/port_io.h"

namespace {

using namespace trimbench;

// An operator who is turning a trimmer: no key for a given number of polls, then the end.
class IdleTerminal : public Terminal {
 public:
  explicit IdleTerminal(std::int64_t polls) : polls_left_(polls) {}

  std::optional<Key> read_key() override {
    --polls_left_;
    return std::nullopt;
  }
  std::optional<Key> wait_key() override { return std::nullopt; }
  bool input_ended() override { return polls_left_ <= 0; }
  void discard_typeahead() override {}
  void show(const Screen& screen, CursorShape) override { benchmark::DoNotOptimize(&screen); }
  void bell() override {}
  Clock::time_point now() override { return {}; }
  void wait_until(Clock::time_point) override {}
  void finish(const Screen&) override {}
  bool is_interactive() const override { return false; }

 private:
  std::int64_t polls_left_;
};

// Whole runs of m517trim on the simulated bench, each a start-up and then key-loop passes
// without a key: poll, calibration step, scale, output and routing.
void BM_M517KeyLoopPass(benchmark::State& state) {
  const std::int64_t passes = state.range(0);
  for (auto _ : state) {
    IdleTerminal terminal(passes);
    Console console(terminal, {"m517trim", DisplayAdapter::colour}, 0);
    SimulatedBench bench;
    PortIo io(bench);
    try {
      m517::run_m517trim(console, io);
    } catch (const ProgramEnd&) {
    }
    benchmark::DoNotOptimize(bench.latched(749));
  }
  state.counters["per_pass"] = benchmark::Counter(
      static_cast<double>(passes),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_M517KeyLoopPass)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
