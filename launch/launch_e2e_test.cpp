// How a program's run begins and ends around its terminal, its trace and its standard
// descriptors, with the real programs in a pseudo-terminal or on pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ports/testing/temp_dir.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::exited_with;
using testing::PtySession;

const std::string m517trim = M517TRIM_PATH;
const std::string m517ex1 = M517EX1_PATH;
const std::string m539 = M_539_PATH;
// Every program that a board's bench runs, with its manual's name.
const std::string all_programs[] = {M517TRIM_PATH, M_539_PATH,   M517EX1_PATH,
                                    M517EX2_PATH,  M517EX3_PATH, M517EX4_PATH,
                                    M539EX1_PATH,  M539EX2_PATH, M539EX3_PATH};
const std::string title = "CALABRATION PROGRAM";
const std::string channel_prompt = " Select D/A Channel (0-5):?";

std::vector<std::string> environment(const std::string& pace, const std::string& trace = "") {
  std::vector<std::string> variables = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                        "TRIMBENCH_PACE=" + pace};
  if (!trace.empty()) {
    variables.push_back("TRIMBENCH_TRACE=" + trace);
  }
  return variables;
}

bool shows(const PtySession& session, const std::string& text) {
  return session.screen_text().find(text) != std::string::npos;
}

// Two ends of a pipe that a program does not inherit unless told.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0); }
  ~Pipe() {
    for (const int fd : ends) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  void close_end(std::size_t which) {
    ::close(ends[which]);
    ends[which] = -1;
  }
  std::array<int, 2> ends{-1, -1};
};

TEST(LaunchEndToEnd, ATraceThatCannotBeWrittenEndsTheRunWithOneLine) {
  // A reader that goes away, as head -c 20 does.
  Pipe pipe;
  ::fcntl(pipe.ends[1], F_SETFD, 0);
  const std::string path = "/dev/fd/" + std::to_string(pipe.ends[1]);
  PtySession to_pipe(m517trim, environment("1", path));
  pipe.close_end(1);
  ASSERT_TRUE(to_pipe.wait_for_text(3, title)) << to_pipe.screen_text();
  pipe.close_end(0);
  EXPECT_TRUE(exited_with(to_pipe.wait_exit(), 1));
  EXPECT_TRUE(to_pipe.terminal_restored());
  EXPECT_TRUE(shows(to_pipe, "m517trim: cannot write trace file " + path + ": Broken pipe"))
      << to_pipe.screen_text();

  // A file that outgrows the size limit, as under ulimit -f; the bench file still fits.
  const testing::TempDir dir;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{128 * 1024, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Wide enough for the line, whatever the folder's name.
  PtySession to_file(m517trim, environment("0", dir.file("trace")), 25, 300);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_TRUE(exited_with(to_file.wait_exit(), 1));
  EXPECT_TRUE(to_file.terminal_restored());
  EXPECT_TRUE(
      shows(to_file, "m517trim: cannot write trace file " + dir.file("trace") + ": File too large"))
      << to_file.screen_text();
}

// The run ends over its trace, and then the last screen cannot be written either: the line
// tells of the first failure, the cause of the end.
TEST(LaunchEndToEnd, OfTwoFailuresAtTheEndTheFirstIsTold) {
  const testing::TempDir dir;
  const std::string trace = dir.file("trace");
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{128 * 1024, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const testing::PipeRun run = testing::run_with_pipes(m517trim, environment("0", trace),
                                                       std::string(5000, 'x'), {}, "/dev/full");
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_TRUE(exited_with(run.status, 1));
  EXPECT_EQ(run.errors, "m517trim: cannot write trace file " + trace + ": File too large\n");
}

// The sweep polls no key for half a minute; its lines are on record as it goes, and what waits
// when a signal ends it is written out.
TEST(LaunchEndToEnd, TraceLinesReachTheFileWithinATenthOfASecond) {
  const testing::TempDir dir;
  const std::string trace = dir.file("trace");
  PtySession session(m517trim, environment("1", trace));
  ASSERT_TRUE(session.wait_for_text(3, title));
  session.type("F");
  ASSERT_TRUE(session.wait_for_text(20, "OUT Voltage :  0.5000")) << session.screen_text();
  // Channel 0 at 0.5 V: the code 408.
  EXPECT_TRUE(session.wait_until(
      [&] { return testing::file_text(trace).find("w 704 1\nw 705 152\n") != std::string::npos; }));
  session.signal(SIGTERM);
  const std::optional<int> status = session.wait_exit();
  ASSERT_TRUE(status && WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  EXPECT_TRUE(session.terminal_restored());
  EXPECT_EQ(testing::file_text(trace).back(), '\n');
}

TEST(LaunchEndToEnd, AClosedStandardDescriptorIsNoFileOfTheProgramsOwn) {
  // A closed input is an input at its end: the first prompt ends the run.
  PtySession closed_input(m517ex1, environment("0"), 25, 80, {}, {.closed = {STDIN_FILENO}});
  EXPECT_TRUE(exited_with(closed_input.wait_exit(), 0));
  EXPECT_TRUE(closed_input.terminal_restored());
  EXPECT_EQ(closed_input.row_text(1), channel_prompt);

  // A closed output is a write to nowhere, not into the trace or the bench's file, which the
  // next program finds as it was left.
  const testing::TempDir dir;
  const std::string trace = dir.file("trace");
  std::vector<std::string> shared_bench = environment("0", trace);
  shared_bench.push_back("XDG_RUNTIME_DIR=" + dir.path());
  PtySession closed_output(m517ex1, shared_bench, 25, 80, {}, {.closed = {STDOUT_FILENO}});
  closed_output.type("0\r5\r");
  EXPECT_TRUE(exited_with(closed_output.wait_exit(), 0));
  EXPECT_TRUE(closed_output.terminal_restored());
  EXPECT_EQ(testing::file_text(trace), "w 704 15\nw 705 255\n");
  const testing::PipeRun next = testing::run_with_pipes(m517ex1, shared_bench, "1\n5\n");
  EXPECT_TRUE(exited_with(next.status, 0));
  EXPECT_EQ(next.errors, "");
}

// Standard input at its end is the end of the run, a normal one, wherever the program waits
// for keys: closed from the start, it ends at the first poll; a pipe whose writer is done, at
// the next poll or line input.
TEST(LaunchEndToEnd, AnInputThatEndsEndsTheRunNormally) {
  const std::string jumper_prompt = "PLEASE CHANGE JUMPER JP9-JP24";
  const struct {
    std::string program;
    bool closed;  // else a pipe, written and then closed
    std::string keys;
    int row;  // where the last screen shows the text
    std::string text;
  } ends[] = {
      {m517trim, true, "", 3, title},
      {m539, true, "", 2, title},
      {m517trim, false, "", 3, title},
      {m539, false, "", 2, title},
      // Unpaced, through the holds of test-all to its first prompt.
      {m517trim, false, "L", 9, jumper_prompt},
      {m539, false, "L", 9, jumper_prompt},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.program + (end.closed ? " closed" : " ended") + " " + end.text);
    Pipe keys;
    testing::Redirection redirection;
    if (end.closed) {
      redirection.closed = {STDIN_FILENO};
    } else {
      redirection.input = keys.ends[0];
    }
    PtySession session(end.program, environment("0"), 25, 80, {}, redirection);
    keys.close_end(0);
    if (!end.closed) {
      ASSERT_EQ(::write(keys.ends[1], end.keys.data(), end.keys.size()),
                static_cast<ssize_t>(end.keys.size()));
      ASSERT_TRUE(session.wait_for_text(end.row, end.text)) << session.screen_text();
      keys.close_end(1);
    }
    EXPECT_TRUE(exited_with(session.wait_exit(), 0));
    EXPECT_TRUE(session.terminal_restored());
    EXPECT_TRUE(shows(session, end.text)) << session.screen_text();
  }
}

TEST(LaunchEndToEnd, TheLastScreenThatCannotBeWrittenIsTold) {
  const testing::PipeRun full =
      testing::run_with_pipes(m517ex1, environment("0"), "0\n5\n", {}, "/dev/full");
  EXPECT_TRUE(exited_with(full.status, 1));
  EXPECT_EQ(full.errors,
            "m517ex1: cannot write the last screen to standard output: No space left on device\n");

  // A reader that has gone, as head -1 does: a quiet end, with the terminal put back first.
  Pipe pipe;
  PtySession session(m517ex1, environment("0"), 25, 80, {}, {.closed = {}, .output = pipe.ends[1]});
  pipe.close_end(1);
  pipe.close_end(0);
  session.type("0\r5\r");
  const std::optional<int> status = session.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(exited_with(status, 0) || (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE));
  EXPECT_TRUE(session.terminal_restored());
  EXPECT_EQ(session.screen_text().find("m517ex1:"), std::string::npos) << session.screen_text();
}

// The terminal opens before the bench, which outlives the run: a terminal that cannot be
// driven leaves no bench made, and a bench that refuses leaves the terminal as it was, with
// the line that says why.
TEST(LaunchEndToEnd, ATerminalOrABenchThatRefusesLeavesTheOtherAsItWas) {
  const testing::TempDir runtime;
  const std::string runtime_setting = "XDG_RUNTIME_DIR=" + runtime.path();
  {
    PtySession session(m517trim, {"LANG=C.UTF-8", runtime_setting});
    EXPECT_TRUE(exited_with(session.wait_exit(), 2));
    EXPECT_TRUE(shows(session, "m517trim: TERM is not set, so the terminal cannot be driven"))
        << session.screen_text();
    EXPECT_FALSE(std::filesystem::exists(runtime.file("trimbench")));
  }
  const std::vector<std::string> settings = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                             runtime_setting};
  PtySession holder(m517trim, settings);
  ASSERT_TRUE(holder.wait_for_text(3, title));
  PtySession second(m517ex1, settings);
  EXPECT_TRUE(exited_with(second.wait_exit(), 2));
  EXPECT_TRUE(second.terminal_restored());
  const std::string in_use = "m517ex1: the M-517 bench is in use by m517trim (process " +
                             std::to_string(holder.pid()) + ")";
  EXPECT_TRUE(shows(second, in_use)) << second.screen_text();
  // Known before the terminal opens: the line alone, with no flash of a screen before it that
  // could hide it.
  EXPECT_EQ(second.received(), in_use + "\r\n");
  holder.type("Q");
  EXPECT_TRUE(exited_with(holder.wait_exit(), 0));
}

// A terminal without an alternate screen is cleared by the first frame, so the notice waits for
// the end of the run.
TEST(LaunchEndToEnd, ABenchSetBackToAFreshOneIsToldOnceTheTerminalIsItselfAgain) {
  const testing::TempDir runtime;
  const std::string bench = runtime.file("trimbench/m517.bench");
  const std::string notice =
      "m517ex1: bench file " + bench + " was not a bench; set back to a fresh M-517 bench";
  const auto spoil_bench = [&] {
    std::fstream file(bench, std::ios::in | std::ios::out | std::ios::binary);
    file.put('x');
  };
  const std::vector<std::string> settings = {"TRIMBENCH_PACE=0",
                                             "XDG_RUNTIME_DIR=" + runtime.path()};
  ASSERT_TRUE(exited_with(testing::run_with_pipes(m517ex1, settings, "0\n5\n").status, 0));

  spoil_bench();
  const testing::PipeRun piped = testing::run_with_pipes(m517ex1, settings, "0\n5\n");
  EXPECT_TRUE(exited_with(piped.status, 0));
  EXPECT_EQ(piped.errors, notice + "\n");

  for (const std::string terminal : {"TERM=vt100", "TERM=xterm-256color"}) {
    SCOPED_TRACE(terminal);
    spoil_bench();
    std::vector<std::string> at_a_terminal = settings;
    at_a_terminal.push_back(terminal);
    // Wide enough for the line, whatever the folder's name.
    PtySession session(m517ex1, at_a_terminal, 25, 300);
    session.type("0\r5\r");
    EXPECT_TRUE(exited_with(session.wait_exit(), 0));
    EXPECT_TRUE(session.terminal_restored());
    EXPECT_TRUE(shows(session, notice)) << session.screen_text();
  }
}

// A program that cannot start says why in one line and ends with 2 before it has opened the
// bench or the trace: a bench that was not there is not made, one that was is as it was, and
// so is the trace.
TEST(LaunchEndToEnd, ASettingThatCannotBeUsedStopsTheStartWithOneLineAndTouchesNothing) {
  const testing::TempDir dir;
  const std::string trace = dir.file("trace");
  const std::string missing_folder = dir.file("missing/trace");
  std::filesystem::create_directory(dir.file("folder"));
  // As root, the right to the ports is taken from the bounding set, so that the program
  // cannot have it.
  const std::vector<std::string> without_raw_io =
      ::geteuid() == 0 ? std::vector<std::string>{"--bounding-set=-sys_rawio", "--", m517trim}
                       : std::vector<std::string>{};
  const struct {
    std::vector<std::string> settings;
    std::string line;  // or the start of it, where it depends on the machine
    bool on_the_real_ports = false;
  } refusals[] = {
      {{"TRIMBENCH_TRACE=" + missing_folder},
       "m517trim: cannot open trace file " + missing_folder + ": No such file or directory\n"},
      {{"TRIMBENCH_TRACE=" + dir.file("folder")},
       "m517trim: cannot open trace file " + dir.file("folder") + ": Is a directory\n"},
      {{"TRIMBENCH_TRACE=" + trace, "TRIMBENCH_PORTS=usb"},
       "m517trim: TRIMBENCH_PORTS=usb: expected \"sim\" or \"hw\"\n"},
      {{"TRIMBENCH_TRACE=" + trace, "TRIMBENCH_PACE=fast"},
       "m517trim: TRIMBENCH_PACE=fast: expected a number from 0 to 100\n"},
      {{"TRIMBENCH_TRACE=" + trace, "TRIMBENCH_PACE=101"},
       "m517trim: TRIMBENCH_PACE=101: expected a number from 0 to 100\n"},
      {{"TRIMBENCH_TRACE=" + trace, "TRIMBENCH_PORTS=hw"},
       "m517trim: cannot use the I/O ports: ",
       true},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.settings.back());
    for (const bool bench_there : {false, true}) {
      SCOPED_TRACE(bench_there ? "a bench there" : "no bench yet");
      const testing::TempDir runtime;
      std::vector<std::string> settings = {"TERM=xterm-256color",
                                           "XDG_RUNTIME_DIR=" + runtime.path()};
      std::filesystem::remove(trace);
      if (bench_there) {
        std::vector<std::string> earlier = settings;
        earlier.push_back("TRIMBENCH_TRACE=" + trace);
        ASSERT_TRUE(exited_with(testing::run_with_pipes(m517ex1, earlier, "0\n5\n").status, 0));
      }
      const std::string bench = runtime.file("trimbench/m517.bench");
      const std::string bench_before = testing::file_text(bench);
      const std::string trace_before = testing::file_text(trace);
      settings.insert(settings.end(), refusal.settings.begin(), refusal.settings.end());
      const bool as_root = refusal.on_the_real_ports && !without_raw_io.empty();
      const testing::PipeRun run =
          as_root ? testing::run_with_pipes("/usr/bin/setpriv", settings, "", without_raw_io)
                  : testing::run_with_pipes(m517trim, settings, "");
      EXPECT_TRUE(exited_with(run.status, 2)) << run.status;
      EXPECT_EQ(run.output, "");
      if (refusal.on_the_real_ports) {
        EXPECT_TRUE(run.errors.starts_with(refusal.line)) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_TRUE(run.errors.ends_with("\n")) << run.errors;
      } else {
        EXPECT_EQ(run.errors, refusal.line);
      }
      EXPECT_EQ(std::filesystem::exists(bench), bench_there);
      EXPECT_TRUE(testing::file_text(bench) == bench_before) << "the bench file has changed";
      EXPECT_EQ(std::filesystem::exists(trace), bench_there);
      EXPECT_EQ(testing::file_text(trace), trace_before);
    }
  }
}

// --help and --version print and end before a setting is read or anything is opened: not the
// real board that TRIMBENCH_PORTS=hw names, not the trace, not the bench, not the terminal.
TEST(LaunchEndToEnd, EveryProgramAnswersHelpAndVersionAndRefusesAnyOtherArgument) {
  for (const std::string& program : all_programs) {
    const std::string name = std::filesystem::path(program).filename();
    SCOPED_TRACE(name);
    const testing::TempDir dir;
    const std::vector<std::string> settings = {"TERM=xterm-256color",
                                               "LANG=C.UTF-8",
                                               "XDG_RUNTIME_DIR=" + dir.path(),
                                               "TRIMBENCH_PORTS=hw",
                                               "TRIMBENCH_TRACE=" + dir.file("trace"),
                                               "TRIMBENCH_PACE=fast"};
    const testing::PipeRun help = testing::run_with_pipes(program, settings, "", {"--help"});
    EXPECT_TRUE(exited_with(help.status, 0));
    EXPECT_TRUE(help.output.starts_with(name + " ")) << help.output;
    // Run from its build, it names its page there, as the page is not installed.
    const std::string built_page_line =
        "\nThe manual: man " + name + "\nBefore it is installed: man -l ";
    const std::size_t manual = help.output.rfind(built_page_line);
    ASSERT_NE(manual, std::string::npos) << help.output;
    const std::string page = help.output.substr(manual + built_page_line.size());
    ASSERT_TRUE(page.ends_with(".1\n")) << page;
    EXPECT_EQ(testing::file_text(page.substr(0, page.size() - 1)).find(".TH"), 0U) << page;
    EXPECT_EQ(help.errors, "");
    const testing::PipeRun version = testing::run_with_pipes(program, settings, "", {"--version"});
    EXPECT_TRUE(exited_with(version.status, 0));
    EXPECT_TRUE(version.output.starts_with(name + " (trimbench) ")) << version.output;
    const testing::PipeRun other = testing::run_with_pipes(program, settings, "", {"--board"});
    EXPECT_TRUE(exited_with(other.status, 2));
    EXPECT_EQ(other.output, "");
    EXPECT_EQ(other.errors,
              name + ": unknown argument \"--board\"; it takes only --help or --version\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "neither the trace nor the bench";
  }

  // At a terminal too, the help is all it sends: the screen is not taken over.
  const testing::TempDir dir;
  PtySession session(m517trim, {"TERM=xterm-256color", "XDG_RUNTIME_DIR=" + dir.path()}, 25, 80,
                     {"--help"});
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_TRUE(session.terminal_restored());
  EXPECT_TRUE(session.received().starts_with("m517trim calibrates an M-517")) << session.received();
  EXPECT_EQ(session.received().find('\x1b'), std::string::npos) << session.received();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace trimbench
