#include "terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "terminal/open_terminal.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;

struct Ended {
  int status = 0;
  std::string output;  // what it wrote on its standard output, the signals' leave bytes too
};

// Called with the process and all it has written so far, each time it writes more.
using Watch = std::function<void(pid_t process, const std::string& output)>;

// Runs the steps in a process of its own, as the handlers are the whole process's, with its
// standard output on a pipe; a process still running after a generous while is killed.
Ended run_alone(const std::function<void()>& steps, const Watch& watch = {}) {
  std::array<int, 2> output{};
  EXPECT_EQ(pipe(output.data()), 0);
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core_file{0, 0};
    setrlimit(RLIMIT_CORE, &no_core_file);
    // As a shell starts a program, whatever this process was started with.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1}) {
      std::signal(signal_number, SIG_DFL);
    }
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    steps();
    _exit(0);
  }
  close(output[1]);
  Ended ended;
  std::array<char, 256> bytes;
  for (ssize_t n; (n = read(output[0], bytes.data(), bytes.size())) > 0;) {
    ended.output.append(bytes.data(), static_cast<std::size_t>(n));
    if (watch) {
      watch(child, ended.output);
    }
  }
  close(output[0]);
  const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  pollfd done{process, POLLIN, 0};
  if (poll(&done, 1, 20'000) != 1) {
    kill(child, SIGKILL);
    ADD_FAILURE() << "still running";
  }
  close(process);
  waitpid(child, &ended.status, 0);
  return ended;
}

// What a process tells the test; a write that fails shows as a tale cut short.
void say(std::string_view text) {
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
}

bool ended_by(const Ended& ended, int signal_number) {
  return WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signal_number;
}

constexpr std::string_view leave = "<left>";

void start(bool requests_taken) {
  terminal_signals::install_handlers();
  terminal_signals::guard_leave_sequence(leave);
  terminal_signals::take_end_requests(requests_taken);
}

class EndRequest : public ::testing::TestWithParam<int> {};

// Asked to end, the program is woken and goes on to its own end, with the time for it running,
// and then ends by the signal that asked; a second request changes nothing. The process tells
// what it finds, as a test's checks do not outlive it.
TEST_P(EndRequest, WakesTheProgramWhichEndsByItOnceItsOwnEndIsDone) {
  const int signal_number = GetParam();
  const Ended ended = run_alone([signal_number] {
    start(true);
    const auto patience_runs = [] {
      const auto left = terminal_signals::end_request_patience_left();
      return left > 0ns && left <= terminal_signals::end_request_patience;
    };
    say(terminal_signals::end_requested() == 0 && !patience_runs() ? "none asked;" : "asked;");
    raise(signal_number);
    raise(signal_number == SIGTERM ? SIGINT : SIGTERM);
    pollfd woken{terminal_signals::wake_fd(), POLLIN, 0};
    say(poll(&woken, 1, 0) == 1 ? "woken;" : "asleep;");
    terminal_signals::take_noted();
    say(poll(&woken, 1, 0) == 0 ? "taken;" : "not taken;");
    say(terminal_signals::end_requested() == signal_number ? "asked;" : "not asked so;");
    say(patience_runs() ? "in time;" : "no time;");
    terminal_signals::unguard();
    say(terminal_signals::end_request_patience_left() == 0ns ? "at its end;" : "time runs;");
    terminal_signals::end_as_asked();
    say("went on");
  });
  EXPECT_TRUE(ended_by(ended, signal_number)) << ended.status;
  EXPECT_EQ(ended.output, "none asked;woken;taken;asked;in time;at its end;");
}

// A program that does not come to its end in time, here one that never does, is ended by the
// request as by any other signal: the terminal put back first.
TEST_P(EndRequest, EndsAProgramThatDoesNotComeToItsEnd) {
  const int signal_number = GetParam();
  const Ended ended = run_alone([signal_number] {
    start(true);
    raise(signal_number);
    for (;;) {
      pause();
    }
  });
  EXPECT_TRUE(ended_by(ended, signal_number)) << ended.status;
  EXPECT_EQ(ended.output, leave);
}

// While no requests are taken, before the terminal opens or once it has closed, and once the
// program is done with them, they end it at once.
TEST_P(EndRequest, EndsAtOnceWhileNoRequestsAreTaken) {
  const int signal_number = GetParam();
  for (const bool after_end : {false, true}) {
    SCOPED_TRACE(after_end ? "after end_as_asked" : "not taken");
    const Ended ended = run_alone([signal_number, after_end] {
      start(after_end);
      if (after_end) {
        terminal_signals::end_as_asked();
      }
      raise(signal_number);
      say("went on");
    });
    EXPECT_TRUE(ended_by(ended, signal_number)) << ended.status;
    EXPECT_EQ(ended.output, leave);
  }
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, EndRequest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& c) {
                           return std::string(sigabbrev_np(c.param));
                         });

// The others end the program at once whether or not requests are taken: after SIGHUP there is
// no terminal to end on, and SIGQUIT asks for no end of the program's own.
TEST(TerminalSignals, OtherSignalsEndTheProgramAtOnce) {
  for (const int signal_number : {SIGHUP, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    const Ended ended = run_alone([signal_number] {
      start(true);
      raise(signal_number);
      say("went on");
    });
    EXPECT_TRUE(ended_by(ended, signal_number)) << ended.status;
    EXPECT_EQ(ended.output, leave);
  }
}

struct TerminalWait {
  const char* name;
  void (*wait)(Terminal& terminal, int other);
};

void PrintTo(const TerminalWait& wait, std::ostream* out) {
  *out << wait.name;
}

class EndRequestInAWait : public ::testing::TestWithParam<TerminalWait> {};

// The terminal's waits without end of their own return on a request, wherever in them it
// comes, so the program ends as it would at the end of its input: its last screen written,
// then the signal's end. Without that, only the patience's end would come, the screen unsaid.
TEST_P(EndRequestInAWait, ReturnsSoThatTheLastScreenIsWritten) {
  const TerminalWait& wait = GetParam();
  const Ended ended = run_alone(
      [&wait] {
        // Keys that never come nor end, and something else to wait on that never has any.
        std::array<int, 2> keys{};
        std::array<int, 2> other{};
        if (pipe(keys.data()) != 0 || pipe(other.data()) != 0 ||
            dup2(keys[0], STDIN_FILENO) != STDIN_FILENO) {
          return;
        }
        start(false);
        auto terminal = open_terminal(DisplayAdapter::colour);
        say("waiting;");
        wait.wait(*terminal, other[0]);
        say("returned;");
        Screen screen;
        screen.write_glyphs("last");
        terminal->finish(screen);
        terminal.reset();
        terminal_signals::end_as_asked();
        say("went on");
      },
      [sent = false](pid_t process, const std::string& output) mutable {
        if (!sent && output == "waiting;") {
          sent = kill(process, SIGTERM) == 0;
        }
      });
  EXPECT_TRUE(ended_by(ended, SIGTERM)) << ended.status;
  EXPECT_EQ(ended.output, "waiting;returned;last\n");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, EndRequestInAWait,
    ::testing::Values(TerminalWait{"for_a_key",
                                   [](Terminal& terminal, int) { terminal.wait_key(); }},
                      TerminalWait{"for_input",
                                   [](Terminal& terminal, int other) {
                                     terminal.wait_for_input(Terminal::Clock::now() + 1h, other);
                                   }}),
    [](const ::testing::TestParamInfo<TerminalWait>& c) { return std::string(c.param.name); });

// Without a request, end_as_asked is no end at all.
TEST(TerminalSignals, EndAsAskedWithoutARequestGoesOn) {
  const Ended ended = run_alone([] {
    start(true);
    terminal_signals::end_as_asked();
    say("went on");
  });
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
  EXPECT_EQ(ended.output, "went on");
}

}  // namespace
}  // namespace trimbench
