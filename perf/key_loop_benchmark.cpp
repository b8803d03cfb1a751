#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "bench/bench_file.h"
#include "bench/simulated_bench.h"
#include "console/console.h"
#include "console/program_end.h"
#include "console/terminal_edge.h"
#include "m517_calibration/trim_program.h"
#include "m539_calibration/trim_program.h"
#include "ports/port_io.h"
#include "ports/testing/temp_dir.h"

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
  void wait_for_input(Clock::time_point) override {}
  void finish(const Screen&) override {}
  bool is_interactive() const override { return false; }

 private:
  std::int64_t polls_left_;
};

// The same operator at the bench PC's pace, on a terminal that sleeps as the real one does while
// the screen stands still: every short sleep ends late, at the next blink edge, where the polls
// due meanwhile run at once. The input ends after a given number of such wake-ups.
class GatheringTerminal : public IdleTerminal {
 public:
  explicit GatheringTerminal(std::int64_t wakeups) : IdleTerminal(0), wakeups_left_(wakeups) {}

  bool input_ended() override { return wakeups_left_ < 0; }
  Clock::time_point now() override { return now_; }
  void wait_until(Clock::time_point deadline) override {
    --wakeups_left_;
    const auto edge = (now_.time_since_epoch() / blink_edge + 1) * blink_edge;
    now_ = std::max(deadline, Clock::time_point(edge));
  }

 private:
  static constexpr std::chrono::milliseconds blink_edge{250};

  std::int64_t wakeups_left_;
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
};

// A bench of the test's own, or the board's bench in its shared file as the programs use it.
enum class Where { memory, file };

// Passes one after another without a pace, on the idle terminal; or at the bench PC's pace on the
// gathering one, where a wake-up runs the polls of a quarter second, about 250 passes, and offers
// the screen once.
enum class Pace { none, gathered };

// Whole runs of a calibration program on the simulated bench, each a start-up and then key-loop
// passes without a key: poll, calibration step, scale, readouts, output and routing. The count is
// of passes without a pace, else of wake-ups.
template <const ProgramIdentity& identity, Board board, auto body, std::uint16_t relay_port,
          Pace pace, Where where = Where::memory>
void whole_runs(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const testing::TempDir runtime;
  for (auto _ : state) {
    std::conditional_t<pace == Pace::none, IdleTerminal, GatheringTerminal> terminal(count);
    Console console(terminal, identity, pace == Pace::none ? 0 : 1);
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
  state.counters[pace == Pace::none ? "per_pass" : "per_wakeup"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Two lengths of run: what a pass takes without the start-up is the difference, which
// scripts/perf counts in instructions too.
void BM_M517KeyLoopPass(benchmark::State& state) {
  whole_runs<m517::m517trim_identity, Board::m517, m517::run_m517trim, 749, Pace::none>(state);
}
BENCHMARK(BM_M517KeyLoopPass)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_M539KeyLoopPass(benchmark::State& state) {
  whole_runs<m539::m539_identity, Board::m539, m539::run_m539, 672, Pace::none>(state);
}
BENCHMARK(BM_M539KeyLoopPass)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_M517KeyLoopPassSharedBench(benchmark::State& state) {
  whole_runs<m517::m517trim_identity, Board::m517, m517::run_m517trim, 749, Pace::none,
             Where::file>(state);
}
BENCHMARK(BM_M517KeyLoopPassSharedBench)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_M539KeyLoopPassSharedBench(benchmark::State& state) {
  whole_runs<m539::m539_identity, Board::m539, m539::run_m539, 672, Pace::none, Where::file>(state);
}
BENCHMARK(BM_M539KeyLoopPassSharedBench)->Arg(1000)->Unit(benchmark::kMillisecond);

// As the passes: what a wake-up takes without the start-up is the difference of the two.
void BM_M517GatheredWakeUp(benchmark::State& state) {
  whole_runs<m517::m517trim_identity, Board::m517, m517::run_m517trim, 749, Pace::gathered>(state);
}
BENCHMARK(BM_M517GatheredWakeUp)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_M539GatheredWakeUp(benchmark::State& state) {
  whole_runs<m539::m539_identity, Board::m539, m539::run_m539, 672, Pace::gathered>(state);
}
BENCHMARK(BM_M539GatheredWakeUp)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
