#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "text/failure.h"
#include "text/write_all.h"

namespace trimbench::terminal_signals {

namespace {

// The signals whose default ends the process, besides the real-time ones. SIGKILL and SIGSTOP
// cannot be caught.
constexpr int terminating[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
};
// Raised by the instruction that failed: once their handler returns, the instruction runs
// again and the signal comes back by itself, with what it tells intact.
constexpr int faults[] = {SIGILL, SIGBUS, SIGFPE, SIGSEGV};
// Those that ask the program to end, which it can do as after a normal end.
constexpr int end_requests[] = {SIGTERM, SIGINT};
constexpr std::size_t most_guarded = 2;
constexpr std::size_t longest_leave = 256;

// Filled before `armed` is set and read by the handlers only while it is.
struct Guard {
  std::array<int, most_guarded> fds{};
  std::array<termios, most_guarded> modes{};
  std::size_t count = 0;
  std::array<char, longest_leave> leave{};
  std::size_t leave_length = 0;
};

Guard guard;
volatile std::sig_atomic_t armed = 0;
std::atomic<LastWords> last_words{nullptr};
std::atomic<void*> last_words_context{nullptr};
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t requests_taken = 0;
volatile std::sig_atomic_t requested = 0;  // the signal that asked first
volatile std::sig_atomic_t request_noted = 0;
std::array<int, 2> wake_pipe = {-1, -1};
bool installed = false;
// What each terminating signal did before, so that it can take that course once handled.
std::array<struct sigaction, NSIG> previous{};
// By the index in end_requests: sends that signal once the program has had its time to end.
std::array<timer_t, std::size(end_requests)> patience_timers{};
std::array<bool, std::size(end_requests)> patience_timer_made{};

bool is_fault(int signal_number) {
  return std::find(std::begin(faults), std::end(faults), signal_number) != std::end(faults);
}

// Async-signal-safe throughout: writes, tcsetattr and sigaction only.
void put_back() {
  if (armed != 0) {
    armed = 0;
    // A terminal that cannot be written is not put back by anything else either.
    write_all(STDOUT_FILENO, {guard.leave.data(), guard.leave_length});
    for (std::size_t i = guard.count; i-- > 0;) {
      tcsetattr(guard.fds[i], TCSANOW, &guard.modes[i]);
    }
  }
  if (const LastWords action = last_words.exchange(nullptr)) {
    // A reader gone or a full file must not cut the last words short with a signal of its own.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
    action(last_words_context.load());
  }
}

void on_terminating(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  put_back();
  sigaction(signal_number, &previous[static_cast<std::size_t>(signal_number)], nullptr);
  errno = saved_errno;
  // A signal sent by a process is sent again; it arrives once this handler has returned.
  if (!is_fault(signal_number) || info->si_code <= 0) {
    raise(signal_number);
  }
}

void wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
}

void on_noted(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    resized = 1;
  } else if (signal_number == SIGTSTP) {
    stop_asked = 1;
  } else {
    continued = 1;
  }
  wake();
  errno = saved_errno;
}

std::size_t request_index(int signal_number) {
  return static_cast<std::size_t>(
      std::find(std::begin(end_requests), std::end(end_requests), signal_number) -
      std::begin(end_requests));
}

// The patience timer's own signal, or one that comes while no requests are taken, ends the
// program at once. Later requests only wake again: the first one's time runs.
void on_end_request(int signal_number, siginfo_t* info, void* context) {
  if (requests_taken == 0 || info->si_code == SI_TIMER) {
    on_terminating(signal_number, info, context);
    return;
  }
  const int saved_errno = errno;
  if (requested == 0) {
    requested = signal_number;
    const std::size_t index = request_index(signal_number);
    constexpr auto patience =
        std::chrono::duration_cast<std::chrono::nanoseconds>(end_request_patience);
    const itimerspec once{{0, 0}, {0, static_cast<long>(patience.count())}};
    if (!patience_timer_made[index] ||
        timer_settime(patience_timers[index], 0, &once, nullptr) != 0) {
      on_terminating(signal_number, info, context);
      return;
    }
  }
  request_noted = 1;
  wake();
  errno = saved_errno;
}

bool ignored(int signal_number) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void catch_signal(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

// While one terminating signal is handled, the others wait, so the terminal is put back once. A
// request to end lets the call it interrupted go on, as the program goes on to its end.
void catch_terminating(int signal_number, const sigset_t& all_terminating) {
  struct sigaction& before = previous[static_cast<std::size_t>(signal_number)];
  if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
    return;
  }
  const std::size_t index = request_index(signal_number);
  struct sigaction action {};
  action.sa_sigaction = on_terminating;
  action.sa_mask = all_terminating;
  action.sa_flags = SA_SIGINFO;
  if (index < std::size(end_requests)) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal_number;
    patience_timer_made[index] =
        timer_create(CLOCK_MONOTONIC, &event, &patience_timers[index]) == 0;
    action.sa_sigaction = on_end_request;
    action.sa_flags |= SA_RESTART;
  }
  sigaction(signal_number, &action, nullptr);
}

void catch_stop() {
  catch_signal(SIGTSTP, on_noted, SA_RESTART);
}

// Each flag is tested and then cleared: a signal in between is the one already noted.
bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) {
    return false;
  }
  flag = 0;
  return true;
}

}  // namespace

void install_handlers() {
  if (installed) {
    return;
  }
  if (pipe2(wake_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    throw StartRefusal(failed_call("cannot make the wake-up pipe", errno));
  }
  installed = true;
  sigset_t all_terminating;
  sigemptyset(&all_terminating);
  for (const int signal_number : terminating) {
    sigaddset(&all_terminating, signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&all_terminating, signal_number);
  }
  for (const int signal_number : terminating) {
    catch_terminating(signal_number, all_terminating);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    catch_terminating(signal_number, all_terminating);
  }
  catch_signal(SIGWINCH, on_noted, SA_RESTART);
  catch_signal(SIGCONT, on_noted, SA_RESTART);
  if (!ignored(SIGTSTP)) {
    catch_stop();
  }
}

void guard_modes(int fd, const termios& modes) {
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (guard.count < most_guarded) {
    guard.fds[guard.count] = fd;
    guard.modes[guard.count] = modes;
    ++guard.count;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
}

void guard_leave_sequence(std::string_view bytes) {
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard.leave_length = std::min(bytes.size(), guard.leave.size());
  std::copy_n(bytes.begin(), guard.leave_length, guard.leave.begin());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
}

void set_last_words(LastWords action, void* context) {
  last_words = nullptr;
  last_words_context = context;
  last_words = action;
}

// A program that puts the terminal back itself has come to its end: a request's time is up.
void unguard() {
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard.count = 0;
  guard.leave_length = 0;
  if (const int signal_number = requested) {
    const std::size_t index = request_index(signal_number);
    const itimerspec stopped{};
    timer_settime(patience_timers[index], 0, &stopped, nullptr);
  }
}

void take_end_requests(bool taken) {
  requests_taken = taken ? 1 : 0;
}

int end_requested() {
  return requested;
}

std::chrono::nanoseconds end_request_patience_left() {
  const int signal_number = requested;
  itimerspec left{};
  if (signal_number == 0 ||
      timer_gettime(patience_timers[request_index(signal_number)], &left) != 0) {
    return {};
  }
  return std::chrono::seconds(left.it_value.tv_sec) +
         std::chrono::nanoseconds(left.it_value.tv_nsec);
}

void end_as_asked() {
  requests_taken = 0;
  const int signal_number = requested;
  // No longer taken, the request now takes the course of any terminating signal.
  if (signal_number != 0) {
    raise(signal_number);
  }
}

Noted take_noted() {
  if (resized == 0 && stop_asked == 0 && continued == 0 && request_noted == 0) {
    return {};
  }
  request_noted = 0;
  std::array<char, 64> drained;
  while (read(wake_pipe[0], drained.data(), drained.size()) > 0) {
  }
  Noted noted;
  noted.resized = take(resized);
  noted.stop_asked = take(stop_asked);
  noted.continued = take(continued);
  return noted;
}

int wake_fd() {
  return wake_pipe[0];
}

void stop_process() {
  catch_signal(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);
  catch_stop();
}

}  // namespace trimbench::terminal_signals
