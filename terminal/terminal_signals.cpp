#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace trimbench::terminal_signals {

namespace {

constexpr int terminating[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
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
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;
std::array<int, 2> wake_pipe = {-1, -1};
bool installed = false;

void put_back() {
  if (armed == 0) {
    return;
  }
  std::size_t written = 0;
  while (written < guard.leave_length) {
    const ssize_t n =
        write(STDOUT_FILENO, guard.leave.data() + written, guard.leave_length - written);
    if (n <= 0) {
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  for (std::size_t i = guard.count; i-- > 0;) {
    tcsetattr(guard.fds[i], TCSANOW, &guard.modes[i]);
  }
}

void on_terminating(int signal_number) {
  put_back();
  // The handler was reset on entry, so the signal now takes its usual course.
  raise(signal_number);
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
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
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
  installed = true;
  if (pipe2(wake_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_pipe = {-1, -1};
  }
  for (const int signal_number : terminating) {
    if (!ignored(signal_number)) {
      catch_signal(signal_number, on_terminating, static_cast<int>(SA_RESETHAND));
    }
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

void unguard() {
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard.count = 0;
  guard.leave_length = 0;
}

Noted take_noted() {
  if (resized == 0 && stop_asked == 0 && continued == 0) {
    return {};
  }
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
