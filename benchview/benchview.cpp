#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "bench/bench_file.h"
#include "bench/mapping_guard.h"
#include "benchview/benchview_command.h"
#include "benchview/live_view.h"
#include "launch/exit_status.h"
#include "launch/standard_descriptors.h"
#include "terminal/narrow_glyphs.h"
#include "terminal/open_terminal.h"
#include "terminal/terminal_signals.h"

namespace {

int complain(const std::exception& error) {
  std::cerr << "benchview: " << error.what() << "\n";
  return trimbench::exit_status::cannot_start;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trimbench;
  // Before anything is opened, so that neither the bench file nor the terminal is taken for a
  // standard descriptor that was closed.
  if (!open_closed_standard_descriptors()) {
    std::cerr << "benchview: cannot open /dev/null in place of a closed standard descriptor\n";
    return exit_status::cannot_start;
  }
  const ParsedCommand command =
      parse_benchview_command(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                              std::cout, std::cerr, std::getenv("TRIMBENCH_RECORDS"));
  if (!command.request) {
    return command.status;
  }
  const BenchviewRequest& request = *command.request;
  if (request.query) {
    return run_records_query(*request.query, request.records_location, std::cout, std::cerr);
  }
  // Told before the bench is opened, which might make or set back one.
  if (!request.scripted() && (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0)) {
    std::cerr << "benchview: the live view needs a terminal; without one, give --dump, --report, "
                 "--set, --reset or --save\n";
    return exit_status::cannot_start;
  }
  std::optional<BenchPlace> place;
  std::optional<BenchFile> bench;
  try {
    place = bench_place(std::getenv("XDG_RUNTIME_DIR"), geteuid());
    bench.emplace(BenchFile::open(request.bench(), *place, request.bench_use(), "benchview"));
  } catch (const std::exception& error) {
    return complain(error);
  }
  if (bench->notice()) {
    std::cerr << "benchview: " << *bench->notice() << "\n";
  }
  if (request.scripted()) {
    return run_bench_script(request, *bench, std::cout, std::cerr);
  }
  // The view's own sources, which its terminal's waits look at, outlive the terminal.
  WakeSources wakes;
  std::optional<ViewRecords> records;
  std::unique_ptr<Terminal> terminal;
  try {
    records.emplace(request.records, request.records_location, request.board);
    terminal = open_terminal(DisplayAdapter::colour, &wakes);
  } catch (const std::exception& error) {
    return complain(error);
  }
  // Whatever the terminal edge does with SIGBUS, a bench file cut short must not end the view.
  mapping_guard::reinstall();
  std::string failure;
  try {
    LiveViewSetup setup;
    setup.blocks = locale_is_utf8() ? BlockGlyphs::halves : BlockGlyphs::whole_cells;
    setup.meters = request.meters;
    failure =
        show_bench_live(*terminal, wakes, std::move(*bench), *place, setup, *records).value_or("");
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Told once the terminal is itself again, so that the line stays to be read.
  terminal.reset();
  if (!failure.empty()) {
    std::cerr << "benchview: " << failure << "\n";
  }
  // Asked to end by a signal, the view ends by it once it has ended as on Q.
  terminal_signals::end_as_asked();
  return failure.empty() ? exit_status::normal_end : exit_status::fatal_error;
}
