#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "bench/bench_file.h"
#include "bench/change_wait.h"
#include "bench/simulated_bench.h"
#include "ports/port_io.h"
#include "ports/testing/temp_dir.h"

namespace {

using namespace trimbench;

// The port each case writes, and what the model does with it.
constexpr std::uint16_t low_part_port = 705;  // channel 0 takes its code
constexpr std::uint16_t relay_port = 749;     // a relay byte of the jig

// The bench in its shared file, as a program has it, with no trace.
struct BenchInItsFile {
  testing::TempDir runtime;
  SimulatedBench bench{
      BenchFile::open(Board::m517, {runtime.path(), "trimbench"}, BenchUse::program, "benchmark")};
};

// Writes that change the byte every time, and so the model and the change count.
void write_changing(benchmark::State& state, SimulatedBench& bench, std::uint16_t port) {
  PortIo io(bench);
  std::int16_t value = 0;
  for (auto _ : state) {
    io.write_byte(port, value);
    value = static_cast<std::int16_t>((value + 1) & 0xff);
  }
  benchmark::DoNotOptimize(bench.state().channels[0].code);
}

// The same byte again, as the calibration programs write on every pass.
void write_unchanged(benchmark::State& state, SimulatedBench& bench, std::uint16_t port) {
  PortIo io(bench);
  for (auto _ : state) {
    io.write_byte(port, 247);
  }
  benchmark::DoNotOptimize(bench.latched(port));
}

void BM_SharedBenchWriteLowPart(benchmark::State& state) {
  BenchInItsFile shared;
  write_changing(state, shared.bench, low_part_port);
}
BENCHMARK(BM_SharedBenchWriteLowPart);

// A view that sleeps until the bench changes, as benchview does: woken by a write, it takes a
// frame's time before it sleeps on the bench again, so the writes wake it at most once a frame.
class WaitingView {
 public:
  explicit WaitingView(SharedBench& state) : state_(state), thread_([this] { run(); }) {}
  ~WaitingView() {
    stop_ = true;
    stop_waiting(state_);
    thread_.join();
  }
  WaitingView(const WaitingView&) = delete;
  WaitingView& operator=(const WaitingView&) = delete;

 private:
  void run() {
    constexpr auto frame = std::chrono::nanoseconds(1'000'000'000 / 60);
    while (!stop_) {
      wait_for_change(state_, load(state_.changes), stop_);
      std::this_thread::sleep_for(frame);
    }
  }

  SharedBench& state_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last, so that it starts once the rest is made
};

void BM_SharedBenchWriteLowPartViewWaiting(benchmark::State& state) {
  BenchInItsFile shared;
  const WaitingView view(shared.bench.state());
  write_changing(state, shared.bench, low_part_port);
}
BENCHMARK(BM_SharedBenchWriteLowPartViewWaiting);

void BM_SharedBenchWriteUnchangedViewWaiting(benchmark::State& state) {
  BenchInItsFile shared;
  const WaitingView view(shared.bench.state());
  write_unchanged(state, shared.bench, relay_port);
}
BENCHMARK(BM_SharedBenchWriteUnchangedViewWaiting);

void BM_SharedBenchWriteRelay(benchmark::State& state) {
  BenchInItsFile shared;
  write_changing(state, shared.bench, relay_port);
}
BENCHMARK(BM_SharedBenchWriteRelay);

void BM_SharedBenchWriteUnchanged(benchmark::State& state) {
  BenchInItsFile shared;
  write_unchanged(state, shared.bench, relay_port);
}
BENCHMARK(BM_SharedBenchWriteUnchanged);

// Channel 0 routed to the DVM on unipolar output, its code written as full scale and one below
// in turn: every write changes the reading that the program asks for, which the bench reads
// again, and half of them are of the calibration point, whose reading the record keeps.
void BM_SharedBenchWriteRoutedCode(benchmark::State& state) {
  BenchInItsFile shared;
  PortIo io(shared.bench);
  for (const auto& [port, value] :
       {std::pair{748, 255}, {736, 255}, {737, 255}, {749, 254}, {672, 1}, {673, 0}, {704, 15}}) {
    io.write_byte(static_cast<std::uint16_t>(port), static_cast<std::int16_t>(value));
  }
  std::int16_t value = 255;
  for (auto _ : state) {
    io.write_byte(low_part_port, value);
    value = static_cast<std::int16_t>(value ^ 1);
  }
  benchmark::DoNotOptimize(shared.bench.state().record[0][0]);
}
BENCHMARK(BM_SharedBenchWriteRoutedCode);

void BM_SharedBenchReadInput(benchmark::State& state) {
  BenchInItsFile shared;
  PortIo io(shared.bench);
  for (auto _ : state) {
    benchmark::DoNotOptimize(io.read_byte(718));
  }
}
BENCHMARK(BM_SharedBenchReadInput);

void BM_PrivateBenchWriteLowPart(benchmark::State& state) {
  SimulatedBench bench(Board::m517);
  write_changing(state, bench, low_part_port);
}
BENCHMARK(BM_PrivateBenchWriteLowPart);

}  // namespace
