#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string_view>
#include <vector>

#include "text/number_text.h"

namespace {

std::atomic<std::int64_t> allocations{0};

}  // namespace

// Counted so the benchmark shows that nothing beyond the returned string reaches the heap. All
// three stay out of line: inlined, g++ pairs malloc and free with new and delete and warns.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

constexpr std::size_t value_count = 4096;

// What the screens show: voltages and currents with a few decimals, channel and byte numbers.
std::vector<float> readout_values() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> volts(-10.0f, 20.0f);
  std::uniform_int_distribution<int> whole(0, 4095);
  std::vector<float> values;
  while (values.size() < value_count) {
    values.push_back(volts(random));
    values.push_back(static_cast<float>(whole(random)));
  }
  return values;
}

// Bit patterns spread evenly over every exponent, subnormals included.
std::vector<float> all_magnitudes() {
  std::mt19937 random(11);
  std::vector<float> values;
  while (values.size() < value_count) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(v)) {
      values.push_back(v);
    }
  }
  return values;
}

template <typename Format>
void run(benchmark::State& state, const std::vector<float>& values, Format format) {
  std::size_t next = 0;
  const std::int64_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(format(values[next]));
    next = (next + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs/value"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

void free_format(benchmark::State& state, std::vector<float> (*values)()) {
  run(state, values(), [](float v) { return trimbench::format_free(v); });
}

void formatted(benchmark::State& state, std::string_view tmpl, std::vector<float> (*values)()) {
  run(state, values(), [tmpl](float v) { return trimbench::format_template(tmpl, v); });
}

}  // namespace

BENCHMARK_CAPTURE(free_format, readouts, readout_values);
BENCHMARK_CAPTURE(free_format, all_magnitudes, all_magnitudes);
BENCHMARK_CAPTURE(formatted, voltage_readouts, " OUT Voltage : ##.####", readout_values);
BENCHMARK_CAPTURE(formatted, voltage_all_magnitudes, " OUT Voltage : ##.####", all_magnitudes);
BENCHMARK_CAPTURE(formatted, low_byte_readouts, "  LowByte: #### ", readout_values);
BENCHMARK_CAPTURE(formatted, wide_all_magnitudes, "############.############", all_magnitudes);
