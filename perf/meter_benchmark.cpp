/*
 * Times single readings taken through the SCPI client from a real benchmeter child process.
 * Benchmeter starts the child with its output on a pipe, takes the served address from the first
 * line printed there, and ends the child when destroyed. The benchmark connects to that address,
 * configures the meter once and then times each read itself, so that it can give the median and
 * worst beside the library's mean.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "meters/scpi_meter.h"
#include "ports/testing/temp_dir.h"

namespace {

using namespace trimbench;
using Clock = std::chrono::steady_clock;

// benchmeter on a private bench, on a port of loopback that it chooses and tells.
class Benchmeter {
 public:
  Benchmeter() {
    // Set before the spawn, since the child is handed this process's environ.
    if (::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1) != 0) {
      throw std::runtime_error("cannot set XDG_RUNTIME_DIR");
    }
    // Both ends close on exec; the copy that adddup2 puts on standard output does not carry the
    // flag and stays open.
    std::array<int, 2> output{};
    if (::pipe2(output.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::array<const char*, 6> arguments{BENCHMETER_PATH,       "--board", "m517", "--serve",
                                         "tcp-raw/127.0.0.1/0", nullptr};
    if (::posix_spawn(&pid_, BENCHMETER_PATH, &actions, nullptr,
                      const_cast<char* const*>(arguments.data()), environ) != 0) {
      throw std::runtime_error("cannot start benchmeter");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string line;
    char c = 0;
    // The parent's write end is closed by now, so a child that exits without a newline ends this
    // loop instead of blocking it.
    while (::read(output[0], &c, 1) == 1 && c != '\n') {
      line += c;
    }
    ::close(output[0]);
    place_ = line.substr(line.rfind(' ') + 1);
  }
  ~Benchmeter() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Benchmeter(const Benchmeter&) = delete;
  Benchmeter& operator=(const Benchmeter&) = delete;

  MeterAddress place() const { return parse_meter_address(place_); }

 private:
  testing::TempDir runtime_;
  pid_t pid_ = -1;
  std::string place_;
};

// One READ? and its reply, from the client's send to the reply taken, on the real program.
void BM_ScpiExchangeOnLoopback(benchmark::State& state) {
  // Declared before the connection, so it is destroyed after it.
  Benchmeter served;
  const MeterAddress place = served.place();
  ConnectedMeter connected = connect_meter(place, {address_text(place), real_timing()});
  connected.meter.configure(Quantity::dc_voltage, std::chrono::milliseconds(0));
  std::vector<double> microseconds;
  // Reserved up front, so that storing a sample does not reallocate within the loop.
  microseconds.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(connected.meter.read());
    microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(microseconds.begin(), microseconds.end());
  // With 5000 samples this is index 2500, the upper of the two middle ones.
  state.counters["median_us"] = microseconds[microseconds.size() / 2];
  state.counters["worst_us"] = microseconds.back();
}
BENCHMARK(BM_ScpiExchangeOnLoopback)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
