#include "terminal/key_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "terminal/terminal_signals.h"
#include "terminal/wake_sources.h"
#include "text/failure.h"

namespace trimbench {

namespace {

constexpr std::size_t read_size = 256;
// The polls that catch up on a sleep follow it within microseconds; they need not each ask for
// bytes again, and a byte that comes meanwhile ends the next sleep at once.
constexpr auto quiet_after_wait = std::chrono::milliseconds(1);

timespec timespec_until(KeyInput::Clock::time_point until, KeyInput::Clock::time_point now) {
  const auto left = std::max(until - now, KeyInput::Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

// tcsetattr, again when a signal interrupts it; the error number, or 0.
int set_modes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) != 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

std::optional<KeyInput::Clock::time_point> keys_wait_end(
    std::optional<KeyInput::Clock::time_point> until,
    std::optional<KeyInput::Clock::time_point> escape) {
  if (escape && (!until || *escape < *until)) {
    return escape;
  }
  return until;
}

KeyInput::KeyInput(int fd) : fd_(fd) {
  terminal_ = isatty(fd) != 0;
  if (!terminal_) {
    return;
  }
  if (tcgetattr(fd, &original_) != 0) {
    throw StartRefusal(failed_call("cannot read the terminal's modes", errno));
  }
  terminal_signals::install_handlers();
  terminal_signals::guard_modes(fd, original_);
}

KeyInput::~KeyInput() {
  if (const int error = restore()) {
    // The last resort, on a way out that did not restore them: nobody else can tell.
    const std::string line = failed_call("cannot restore the terminal's modes", error);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void KeyInput::make_raw() {
  if (!terminal_) {
    return;
  }
  termios raw{};
  if (tcgetattr(fd_, &raw) != 0) {
    throw Failure(failed_call("cannot read the terminal's modes", errno));
  }
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Of the signal keys only the suspend key (Ctrl+Z) acts, and nothing on the way to or from
  // the terminal is dropped when it does.
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (const int error = set_modes(fd_, raw)) {
    throw Failure(failed_call("cannot make the keyboard raw", error));
  }
  raw_ = true;
}

int KeyInput::restore() {
  if (!raw_) {
    return 0;
  }
  raw_ = false;
  return set_modes(fd_, original_);
}

std::optional<Key> KeyInput::read_key() {
  pump();
  // The time matters only while an Esc waits to be told from a sequence.
  return decoder_.next_key(decoder_.deadline() ? Clock::now() : Clock::time_point{});
}

void KeyInput::discard() {
  decoder_.discard();
  if (terminal_) {
    tcflush(fd_, TCIFLUSH);
  }
}

bool KeyInput::wait(std::optional<Clock::time_point> until, Clock::time_point now,
                    std::span<const int> others) {
  quiet_until_.reset();
  const auto escape = decoder_.deadline();
  until = keys_wait_end(until, escape);
  const bool watched = wants_bytes();
  std::array<pollfd, 2 + WakeSources::most> fds{};
  fds[0] = {watched ? fd_ : -1, POLLIN, 0};
  fds[1] = {terminal_signals::wake_fd(), POLLIN, 0};
  const std::size_t count = 2 + std::min(others.size(), WakeSources::most);
  for (std::size_t i = 2; i < count; ++i) {
    fds[i] = {others[i - 2], POLLIN, 0};
  }
  timespec timeout{};
  if (until) {
    timeout = timespec_until(*until, now);
  }
  const int ready = ppoll(fds.data(), count, until ? &timeout : nullptr, nullptr);
  if (ready > 0 && fds[0].revents != 0) {
    pump();
    return true;
  }
  if (ready > 0 && std::any_of(fds.begin() + 2, fds.begin() + static_cast<std::ptrdiff_t>(count),
                               [](const pollfd& fd) { return fd.revents != 0; })) {
    return true;
  }
  if (watched && ready >= 0) {
    quiet_until_ = Clock::now() + quiet_after_wait;
  }
  return escape && Clock::now() >= *escape;
}

// Reads only what the type-ahead buffer has room for, so a writer's keys are never lost.
void KeyInput::pump() {
  if (quiet_until_ && Clock::now() < *quiet_until_) {
    return;
  }
  quiet_until_.reset();
  std::array<std::uint8_t, read_size> bytes;
  while (wants_bytes()) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) {
      return;
    }
    if ((ready.revents & POLLNVAL) != 0) {
      eof_ = true;
      decoder_.end_input();
      return;
    }
    const ssize_t n = read(fd_, bytes.data(), std::min(bytes.size(), decoder_.room()));
    if (n > 0) {
      decoder_.feed({bytes.data(), static_cast<std::size_t>(n)}, Clock::now());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The end of a pipe or a file, or a terminal hung up.
      eof_ = true;
      decoder_.end_input();
    }
  }
}

}  // namespace trimbench
