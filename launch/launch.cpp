#include "launch/launch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bench/bench_file.h"
#include "bench/board_model.h"
#include "bench/followed_board.h"
#include "bench/mapping_guard.h"
#include "bench/simulated_bench.h"
#include "launch/exit_status.h"
#include "launch/pace_setting.h"
#include "launch/program_arguments.h"
#include "launch/standard_descriptors.h"
#include "ports/bus_settings.h"
#include "terminal/open_terminal.h"
#include "terminal/terminal_signals.h"
#include "text/failure.h"

namespace trimbench {

namespace {

void complain(const ProgramInfo& info, const char* what) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(info.identity.name.size()),
               info.identity.name.data(), what);
}

// The trace's lines go out on the way out of a terminating signal too, for as long as the
// trace exists.
class TraceLastWords {
 public:
  explicit TraceLastWords(TracingBus* trace) {
    if (trace != nullptr) {
      terminal_signals::set_last_words(
          [](void* context) { static_cast<TracingBus*>(context)->flush_in_signal_handler(); },
          trace);
    }
  }
  ~TraceLastWords() { terminal_signals::set_last_words(nullptr, nullptr); }
  TraceLastWords(const TraceLastWords&) = delete;
  TraceLastWords& operator=(const TraceLastWords&) = delete;
};

// Runs one step of the program's end, keeping the first failure to tell.
template <typename Step>
void end_step(std::optional<std::string>& failure, const Step& step) {
  try {
    step();
  } catch (const std::exception& error) {
    if (!failure) {
      failure = error.what();
    }
  }
}

// The program's own endings, to which its body unwinds.
int run_body(Console& console, PortIo& ports, const ProgramBody& body) {
  try {
    body(console, ports);
    return exit_status::normal_end;
  } catch (const ProgramEnd&) {
    return exit_status::normal_end;
  } catch (const FatalError& error) {
    console.report_fatal_error(error);
    return exit_status::fatal_error;
  } catch (const ProgramBreak&) {
    console.finish_break_report();
    return exit_status::break_end;
  }
}

BenchPlace shared_bench_place() {
  return bench_place(std::getenv("XDG_RUNTIME_DIR"), geteuid());
}

void refuse_bench_in_use(BenchName bench) {
  if (const std::optional<std::string> refusal =
          BenchFile::in_use_refusal(bench, shared_bench_place())) {
    throw StartRefusal(*refusal);
  }
}

BenchName real_board_of(const ProgramInfo& info) {
  return {info.board, BenchKind::real_board};
}

// A real board that another program drives is refused as a simulated bench is; where no file can
// be looked at, the board is driven all the same, and the end of the run tells why.
void refuse_real_board_in_use(const ProgramInfo& info) {
  std::optional<BenchPlace> place;
  try {
    place = shared_bench_place();
  } catch (const Failure&) {
    return;
  }
  if (const std::optional<std::string> refusal =
          BenchFile::in_use_refusal(real_board_of(info), *place)) {
    throw StartRefusal(*refusal);
  }
}

// The real board, followed in a file of its own kind for a view beside the program. Where that
// file cannot be had, the board is driven as it is, and the end of the run tells why it could
// not be followed; a board that another program took meanwhile refuses the start.
std::unique_ptr<Bus> follow_real_board(const ProgramInfo& info, std::unique_ptr<Bus> board,
                                       std::optional<std::string>& notice) {
  std::optional<BenchPlace> place;
  try {
    place = shared_bench_place();
    BenchFile file =
        BenchFile::open(real_board_of(info), *place, BenchUse::program, info.identity.name);
    notice = file.notice();
    return std::make_unique<FollowedBoard>(std::move(board), std::move(file));
  } catch (const Failure& error) {
    if (place) {
      refuse_bench_in_use(real_board_of(info));
    }
    notice = "benchview could not follow this run on the real board: " + std::string(error.what());
    return board;
  }
}

// The board's bench, which outlives the run: the next program finds what this one left. What
// it has to tell (a file set back to a fresh bench) is kept for the end of the run: a terminal
// without an alternate screen is cleared by the first frame.
std::unique_ptr<Bus> open_shared_bench(const ProgramInfo& info,
                                       std::optional<std::string>& notice) {
  BenchFile file =
      BenchFile::open(info.board, shared_bench_place(), BenchUse::program, info.identity.name);
  notice = file.notice();
  return std::make_unique<SimulatedBench>(std::move(file));
}

void tell_notice(const ProgramInfo& info, const std::optional<std::string>& notice) {
  if (notice) {
    complain(info, notice->c_str());
  }
}

// --help and --version, answered before any setting is read or anything opened: they must never
// start a program that drives a real board. None when the program is to run.
std::optional<int> answer(const ProgramInfo& info, std::span<const char* const> arguments) {
  // Looked for only when asked, as a program that runs reads nothing of its own folder.
  const std::optional<std::string> built_manual =
      arguments.empty() ? std::nullopt : built_manual_page(info.identity.name);
  const ProgramDescription description{info.identity.name, info.summary, traits_of(info.board).key,
                                       info.keys,
                                       built_manual ? *built_manual : std::string_view()};
  return answer_arguments(description, arguments, stdout, stderr);
}

// What a program runs on once it has started.
struct Started {
  double pace = 1;
  BenchConnection bench;
  std::unique_ptr<Terminal> terminal;
};

// Reads the settings and opens the bus, the terminal and the bench. Whatever it throws keeps
// the program from starting; what it opened is let go by then, and the bench left as it was.
Started start(const ProgramInfo& info, std::optional<std::string>& notice) {
  // First, so that every way out from here puts back what is changed, and so that a handler
  // installed later for a fault of its own passes on the others to these.
  terminal_signals::install_handlers();
  Started started;
  started.pace = read_pace_setting(std::getenv("TRIMBENCH_PACE"));
  BusRequest request(std::getenv("TRIMBENCH_PORTS"), std::getenv("TRIMBENCH_TRACE"), info.ports);
  // A bench that another program has is refused before the terminal opens, with no flash of
  // the full screen first; only looked at, as the terminal may yet refuse.
  if (request.simulated()) {
    refuse_bench_in_use(info.board);
  } else {
    refuse_real_board_in_use(info);
  }
  started.terminal = open_terminal(info.identity.adapter);
  // The bench outlives the run, so it opens last: a start refused before it leaves it as it was.
  started.bench =
      std::move(request).connect([&] { return open_shared_bench(info, notice); },
                                 [&](std::unique_ptr<Bus> board) {
                                   return follow_real_board(info, std::move(board), notice);
                                 });
  // Whatever the terminal edge does with SIGBUS, a bench file cut short must not end the run.
  mapping_guard::reinstall();
  return started;
}

int run_to_its_end(const ProgramInfo& info, std::span<const char* const> arguments,
                   const ProgramBody& body) {
  if (!open_closed_standard_descriptors()) {
    complain(info, "cannot open /dev/null in place of a closed standard descriptor");
    return exit_status::cannot_start;
  }
  if (const std::optional<int> answered = answer(info, arguments)) {
    return *answered;
  }
  std::optional<std::string> notice;
  std::optional<Started> started;
  try {
    started.emplace(start(info, notice));
  } catch (const std::exception& error) {
    // Told once the terminal is itself again, so that the line stays to be read.
    tell_notice(info, notice);
    complain(info, error.what());
    return exit_status::cannot_start;
  }
  BenchConnection& bench = started->bench;
  const TraceLastWords last_words(bench.trace);
  Console console(*started->terminal, info.identity, started->pace);
  console.set_wait_hook([&bench] { bench.flush_trace(); });
  PortIo ports(*bench.bus);
  const RunEnding ending = run_to_end(console, ports, body, [&bench] { bench.flush_trace(); });
  tell_notice(info, notice);
  if (ending.failure) {
    complain(info, ending.failure->c_str());
  }
  return ending.status;
}

}  // namespace

RunEnding run_to_end(Console& console, PortIo& ports, const ProgramBody& body,
                     const std::function<void()>& flush_trace) {
  RunEnding ending{exit_status::fatal_error, std::nullopt};
  end_step(ending.failure, [&] { ending.status = run_body(console, ports, body); });
  if (flush_trace) {
    end_step(ending.failure, flush_trace);
  }
  end_step(ending.failure, [&] { console.finish(); });
  if (ending.failure) {
    ending.status = exit_status::fatal_error;
  }
  return ending;
}

std::span<const char* const> arguments_after_name(int argc, const char* const* argv) {
  if (argc <= 1 || argv == nullptr) {
    return {};
  }
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

// A program asked to end by a signal ends by it, once all is put back and let go.
int run_program(const ProgramInfo& info, std::span<const char* const> arguments,
                const ProgramBody& body) {
  const int status = run_to_its_end(info, arguments, body);
  terminal_signals::end_as_asked();
  return status;
}

}  // namespace trimbench
