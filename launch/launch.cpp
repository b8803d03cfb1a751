#include "launch/launch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "bench/bench_file.h"
#include "bench/mapping_guard.h"
#include "bench/simulated_bench.h"
#include "launch/pace_setting.h"
#include "ports/bus_settings.h"
#include "terminal/open_terminal.h"

namespace trimbench {

namespace {

constexpr int normal_end = 0;
constexpr int fatal_error_end = 1;
constexpr int cannot_start = 2;
constexpr int break_end = 130;

void complain(const ProgramInfo& info, const char* what) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(info.identity.name.size()),
               info.identity.name.data(), what);
}

int run(Console& console, PortIo& ports, const ProgramBody& body) {
  try {
    body(console, ports);
    return normal_end;
  } catch (const ProgramEnd&) {
    return normal_end;
  } catch (const FatalError& error) {
    console.report_fatal_error(error);
    return fatal_error_end;
  } catch (const ProgramBreak&) {
    console.finish_break_report();
    return break_end;
  }
}

// The board's bench, which outlives the run: the next program finds what this one left.
std::unique_ptr<Bus> open_shared_bench(const ProgramInfo& info) {
  BenchFile file =
      BenchFile::open(info.board, bench_place(std::getenv("XDG_RUNTIME_DIR"), geteuid()),
                      BenchUse::program, info.identity.name);
  if (file.notice()) {
    complain(info, file.notice()->c_str());
  }
  return std::make_unique<SimulatedBench>(std::move(file));
}

}  // namespace

int run_program(const ProgramInfo& info, const ProgramBody& body) {
  double pace = 1;
  BenchConnection bench;
  std::unique_ptr<Terminal> terminal;
  try {
    pace = read_pace_setting(std::getenv("TRIMBENCH_PACE"));
    bench = connect_bench(std::getenv("TRIMBENCH_PORTS"), std::getenv("TRIMBENCH_TRACE"),
                          info.ports, [&info] { return open_shared_bench(info); });
    terminal = open_terminal(info.identity.adapter);
    // Whatever the terminal edge does with SIGBUS, a bench file cut short must not end the run.
    mapping_guard::reinstall();
  } catch (const std::exception& error) {
    complain(info, error.what());
    return cannot_start;
  }

  Console console(*terminal, info.identity, pace);
  console.set_input_hook([&bench] { bench.flush_trace(); });
  PortIo ports(*bench.bus);
  // A failure of the run or of its end is told once the terminal is itself again.
  int status = fatal_error_end;
  std::string failure;
  try {
    status = run(console, ports, body);
    bench.flush_trace();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  try {
    console.finish();
  } catch (const std::exception& error) {
    if (failure.empty()) {
      failure = error.what();
    }
  }
  if (!failure.empty()) {
    complain(info, failure.c_str());
    return fatal_error_end;
  }
  return status;
}

}  // namespace trimbench
