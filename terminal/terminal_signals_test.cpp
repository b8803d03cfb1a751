#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/terminal_edge.h"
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

// Keys from a pipe that stays open, so that none comes unless written and the input never ends;
// the screen goes to standard output, a pipe too, as text. The pipe's writer, or -1.
int keys_on_a_pipe() {
  std::array<int, 2> keys{};
  if (pipe(keys.data()) != 0 || dup2(keys[0], STDIN_FILENO) != STDIN_FILENO) {
    return -1;
  }
  return keys[1];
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
      return left > 0ns && left <= 100ms;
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
// program is done with them, they end it at once; so they do when their time cannot be kept,
// as when the user's queued signals are at their limit and no timer can be made.
TEST_P(EndRequest, EndsAtOnceWhileNoRequestsAreTaken) {
  const int signal_number = GetParam();
  struct Case {
    const char* name;
    void (*before)();
  };
  const std::array<Case, 4> cases = {{
      {"not taken", [] { start(false); }},
      {"once the terminal has closed",
       [] {
         terminal_signals::install_handlers();
         if (keys_on_a_pipe() >= 0) {
           open_terminal(DisplayAdapter::colour).reset();
         }
         terminal_signals::guard_leave_sequence(leave);
       }},
      {"after end_as_asked",
       [] {
         start(true);
         terminal_signals::end_as_asked();
       }},
      {"no timer",
       [] {
         const rlimit no_queued_signals{0, 0};
         if (setrlimit(RLIMIT_SIGPENDING, &no_queued_signals) == 0) {
           start(true);
         }
       }},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended ended = run_alone([signal_number, &c] {
      c.before();
      raise(signal_number);
      say("went on");
    });
    EXPECT_TRUE(ended_by(ended, signal_number)) << ended.status;
    EXPECT_EQ(ended.output, leave);
  }
}

// Whether the thread waits in a read, as /proc tells of the call it waits in; none when it
// cannot be told.
std::optional<bool> waits_in_a_read(pid_t thread) {
  std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string line;
  if (!std::getline(call, line)) {
    return std::nullopt;
  }
  return line.starts_with(std::to_string(SYS_read) + " ");
}

// A call that the request interrupts goes on, as the program goes on to its end: a frame that
// a slow terminal holds up still goes out. Here a read, asked to end only once it is known to
// wait, and given its byte once the request has woken the program.
TEST_P(EndRequest, LetsTheCallItInterruptedGoOn) {
  const int signal_number = GetParam();
  const Ended ended = run_alone([signal_number] {
    start(true);
    std::array<int, 2> data{};
    if (pipe(data.data()) != 0) {
      return;
    }
    const pid_t reader = gettid();
    std::thread asker([&] {
      std::optional<bool> waits;
      while ((waits = waits_in_a_read(reader)) == false) {
      }
      pollfd woken{terminal_signals::wake_fd(), POLLIN, 0};
      if (!waits || tgkill(getpid(), reader, signal_number) != 0 || poll(&woken, 1, 20'000) != 1) {
        say("not asked;");
      }
      if (write(data[1], "b", 1) != 1) {
        say("no byte;");
      }
    });
    char byte = 0;
    const ssize_t n = read(data[0], &byte, 1);
    asker.join();
    say(n == 1 ? "read on;" : "interrupted;");
    terminal_signals::unguard();
    terminal_signals::end_as_asked();
    say("went on");
  });
  EXPECT_TRUE(ended_by(ended, signal_number)) << ended.status;
  EXPECT_EQ(ended.output, "read on;");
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

// A key that has come waits to be read; once the program is asked to end, none does, as its
// input is at an end.
TEST(TerminalSignals, AKeyWaitsUntilTheProgramIsAskedToEnd) {
  const Ended ended = run_alone([] {
    start(false);
    const int keys = keys_on_a_pipe();
    auto terminal = open_terminal(DisplayAdapter::colour);
    say(terminal->key_waiting() ? "a key;" : "none;");
    say(write(keys, "k", 1) == 1 && terminal->key_waiting() ? "a key;" : "none;");
    raise(SIGTERM);
    say(terminal->key_waiting() ? "a key;" : "none;");
    say(terminal->input_ended() ? "ended;" : "goes on;");
    terminal->finish(Screen());
    terminal.reset();
    terminal_signals::end_as_asked();
    say("went on");
  });
  EXPECT_TRUE(ended_by(ended, SIGTERM)) << ended.status;
  EXPECT_EQ(ended.output, "none;a key;none;ended;");
}

struct TerminalWait {
  const char* name;
  void (*wait)(Terminal& terminal);
};

void PrintTo(const TerminalWait& wait, std::ostream* out) {
  *out << wait.name;
}

class EndRequestInAWait : public ::testing::TestWithParam<TerminalWait> {};

// The terminal's waits without end of their own return on a request, wherever in them it
// comes, and a poll's short sleep once asked is not drawn out as it is while the screen stands
// still: so the program ends as at the end of its input, its last screen written, and then by
// the signal. Without that, only the patience's end would come, the screen unsaid.
TEST_P(EndRequestInAWait, ReturnsSoThatTheLastScreenIsWritten) {
  const TerminalWait& wait = GetParam();
  const Ended ended = run_alone(
      [&wait] {
        // Something else to wait on that never has anything.
        std::array<int, 2> other{};
        if (keys_on_a_pipe() < 0 || pipe(other.data()) != 0) {
          return;
        }
        start(false);
        WakeSources wakes;
        wakes.add(other[0]);
        auto terminal = open_terminal(DisplayAdapter::colour, &wakes);
        say("waiting;");
        wait.wait(*terminal);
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
    ::testing::Values(TerminalWait{"for_a_key", [](Terminal& terminal) { terminal.wait_key(); }},
                      TerminalWait{"for_input",
                                   [](Terminal& terminal) {
                                     terminal.wait_for_input(Terminal::Clock::now() + 1h);
                                   }},
                      TerminalWait{"polls_once_asked",
                                   [](Terminal& terminal) {
                                     terminal.wait_key();
                                     // The second while the screen stands still.
                                     for (int poll = 0; poll < 2; ++poll) {
                                       terminal.wait_until(Terminal::Clock::now() + 1ms);
                                     }
                                   }}),
    [](const ::testing::TestParamInfo<TerminalWait>& c) { return std::string(c.param.name); });

// A resize, a stop asked for and a continue are each noted once and wake whoever waits. A note
// that cannot wake, as the pipe is full, leaves errno as the program had it.
TEST(TerminalSignals, NotedSignalsWakeAndAreTakenOnce) {
  struct Case {
    int signal_number;
    bool terminal_signals::Noted::*flag;
  };
  for (const Case c : {Case{SIGWINCH, &terminal_signals::Noted::resized},
                       Case{SIGTSTP, &terminal_signals::Noted::stop_asked},
                       Case{SIGCONT, &terminal_signals::Noted::continued}}) {
    SCOPED_TRACE(sigabbrev_np(c.signal_number));
    const Ended ended = run_alone([&c] {
      start(true);
      raise(c.signal_number);
      pollfd woken{terminal_signals::wake_fd(), POLLIN, 0};
      say(poll(&woken, 1, 0) == 1 ? "woken;" : "asleep;");
      const terminal_signals::Noted noted = terminal_signals::take_noted();
      say(noted.*c.flag && noted.resized + noted.stop_asked + noted.continued == 1 ? "noted;"
                                                                                   : "not so;");
      say(poll(&woken, 1, 0) == 0 ? "taken;" : "not taken;");
      say(terminal_signals::take_noted().*c.flag ? "twice;" : "once;");
      // Each note writes a byte; the smallest pipe the kernel gives holds a page of them.
      const int room = fcntl(terminal_signals::wake_fd(), F_SETPIPE_SZ, 1);
      for (int turn = 0; turn < room; ++turn) {
        raise(c.signal_number);
      }
      errno = EDOM;
      raise(c.signal_number);
      say(errno == EDOM ? "errno kept" : "errno lost");
    });
    EXPECT_EQ(ended.output, "woken;noted;taken;once;errno kept");
  }
}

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
