#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "bench/bench_file.h"
#include "bench/simulated_bench.h"
#include "console/console.h"
#include "console/terminal.h"
#include "m517_calibration/trim_program.h"
#include "m539_calibration/trim_program.h"
#include "ports/port_io.h"
#include "ports/testing/temp_dir.h"
#include "text/fatal_error.h"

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
  bool key_waiting() override { return false; }
  std::optional<Key> wait_key() override { return std::nullopt; }
  bool input_ended() override { return polls_left_ <= 0; }
  void discard_typeahead() override {}
  void show(const Screen& screen, CursorShape) override { benchmark::DoNotOptimize(&screen); }
  void bell() override {}
  Clock::time_point now() override { return {}; }
  void wait_until(Clock::time_point) override {}
  void wait_for_input(Clock::time_point, int) override {}
  void finish(const Screen&) override {}
  bool is_interactive() const override { return false; }

 private:
  std::int64_t polls_left_;
};

// A bench of the test's own, or the board's bench in its shared file as the programs use it.
enum class Where { memory, file };

// Whole runs of a calibration program on the simulated bench, each a start-up and then key-loop
// passes without a key: poll, calibration step, scale, readouts, output and routing.
template <const ProgramIdentity& identity, Board board, auto body, std::uint16_t relay_port,
          Where where = Where::memory>
void key_loop_passes(benchmark::State& state) {
  const std::int64_t passes = state.range(0);
  const testing::TempDir runtime;
  for (auto _ : state) {
    IdleTerminal terminal(passes);
    Console console(terminal, identity, 0);
    SimulatedBench bench =
        where == Where::file ? SimulatedBench(BenchFile::open(board, {runtime.path(), "trimbench"},
                                                              BenchUse::program, identity.name))
                             : SimulatedBench(board);
    PortIo io(bench);
    try {
      body(console, io);
    } catch (const ProgramEnd&) {
    }
    benchmark::DoNotOptimize(bench.latched(relay_port));
  }
  state.counters["per_pass"] = benchmark::Counter(
      static_cast<double>(passes),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Two lengths of run: what a pass takes without the start-up is the difference, which
// scripts/perf counts in instructions too.
void BM_M517KeyLoopPass(benchmark::State& state) {
  key_loop_passes<m517::m517trim_identity, Board::m517, m517::run_m517trim, 749>(state);
}
BENCHMARK(BM_M517KeyLoopPass)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_M539KeyLoopPass(benchmark::State& state) {
  key_loop_passes<m539::m539_identity, Board::m539, m539::run_m539, 672>(state);
}
BENCHMARK(BM_M539KeyLoopPass)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_M517KeyLoopPassSharedBench(benchmark::State& state) {
  key_loop_passes<m517::m517trim_identity, Board::m517, m517::run_m517trim, 749, Where::file>(
      state);
}
BENCHMARK(BM_M517KeyLoopPassSharedBench)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_M539KeyLoopPassSharedBench(benchmark::State& state) {
  key_loop_passes<m539::m539_identity, Board::m539, m539::run_m539, 672, Where::file>(state);
}
BENCHMARK(BM_M539KeyLoopPassSharedBench)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
