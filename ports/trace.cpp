#include "ports/trace.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "ports/signals_held.h"
#include "text/failure.h"
#include "text/setting_text.h"
#include "text/write_all.h"

namespace trimbench {
namespace {

std::string system_reason(int error) {
  return std::generic_category().message(error);
}

StartRefusal refusal(const std::string& path, const std::string& reason) {
  return StartRefusal("cannot open trace file " + path + ": " + reason);
}

// The descriptor N that /dev/fd/N or /proc/self/fd/N names, as a shell's >(...) passes a pipe.
std::optional<int> own_descriptor(std::string_view path) {
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.starts_with(folder)) {
      const std::string_view digits = path.substr(folder.size());
      int fd = -1;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
      // The rest of the path must be a number and nothing else; "/dev/fd/3x" names no descriptor
      // here and is opened as an ordinary path.
      if (error == std::errc{} && end == digits.data() + digits.size() && !digits.empty()) {
        return fd;
      }
    }
  }
  return std::nullopt;
}

// Opens the file, or takes a descriptor of the program's own; the error number when neither
// works.
int open_file(const std::string& path, const std::string& shown) {
  if (const std::optional<int> own = own_descriptor(path)) {
    const int flags = ::fcntl(*own, F_GETFL);
    if (flags < 0) {
      throw refusal(shown, system_reason(errno));
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
      throw refusal(shown, "it is not open for writing");
    }
    // A duplicate gives TraceFile a descriptor of its own to close, and the program's original
    // stays open.
    const int fd = ::fcntl(*own, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      throw refusal(shown, system_reason(errno));
    }
    return fd;
  }
  // Not blocking, so that a FIFO without a reader is refused rather than waited on.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd >= 0) {
    return fd;
  }
  // Saved at once, since building the message may change errno.
  const int error = errno;
  if (error == ELOOP) {
    throw refusal(shown, "it is a symbolic link");
  }
  if (error == ENXIO) {
    throw refusal(shown, "it is a FIFO without a reader");
  }
  throw refusal(shown, system_reason(error));
}

// A pipe whose reader has gone shows an error to poll.
bool has_reader(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  int result = 0;
  do {
    // A timeout of 0 asks for the present state without waiting.
    result = ::poll(&ready, 1, 0);
  } while (result < 0 && errno == EINTR);
  return result >= 0 && (ready.revents & POLLERR) == 0;
}

void check_kind(int fd, const std::string& shown) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    throw refusal(shown, system_reason(errno));
  }
  if (S_ISREG(status.st_mode)) {
    return;
  }
  if (!S_ISFIFO(status.st_mode)) {
    throw refusal(shown, "it is not a regular file, pipe or FIFO");
  }
  if (!has_reader(fd)) {
    throw refusal(shown, "it is a pipe without a reader");
  }
  // From here a slow reader holds the program up rather than losing lines.
  const int flags = ::fcntl(fd, F_GETFL);
  // The flag belongs to the open file description, so for a /dev/fd path the original descriptor
  // becomes blocking as well.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw refusal(shown, system_reason(errno));
  }
}

}  // namespace

// shown_ is declared before fd_ and so is ready when open_file needs it for a message. If
// check_kind throws, the destructor doesn't run, so the descriptor is closed here by hand.
TraceFile::TraceFile(const std::string& path)
    : shown_(printable(path)), fd_(open_file(path, shown_)) {
  try {
    check_kind(fd_, shown_);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

TraceFile::~TraceFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

// The -1 tells the source's destructor that it no longer owns a descriptor, so the number isn't
// closed twice.
TraceFile::TraceFile(TraceFile&& other) noexcept
    : shown_(std::move(other.shown_)), fd_(std::exchange(other.fd_, -1)) {}

TracingBus::TracingBus(TraceFile file, std::unique_ptr<Bus> inner,
                       std::function<Clock::time_point()> clock)
    : inner_(std::move(inner)), file_(std::move(file)), clock_(std::move(clock)) {}

void TracingBus::write(std::uint16_t port, std::uint8_t value) {
  inner_->write(port, value);
  record('w', port, value);
}

std::uint8_t TracingBus::read(std::uint16_t port) {
  const std::uint8_t value = inner_->read(port);
  record('r', port, value);
  return value;
}

void TracingBus::flush() {
  const std::size_t length = waiting_.load();
  if (length == 0) {
    return;
  }
  int error = 0;
  {
    const SignalsHeld held;
    error = write_all(file_.fd(), {buffer_.data(), length});
    // Lines that could not be written are not tried again: the run ends over them.
    waiting_ = 0;
  }
  if (error != 0) {
    throw RunFailure("cannot write trace file " + file_.shown() + ": " + system_reason(error));
  }
}

void TracingBus::flush_in_signal_handler() noexcept {
  const std::size_t length = waiting_.exchange(0);
  // Nothing can be done about a failure on the way out of a signal.
  write_all(file_.fd(), {buffer_.data(), length});
}

void TracingBus::record(char direction, std::uint16_t port, std::uint8_t value) {
  std::size_t length = waiting_.load();
  // The longest possible line, "w 65535 255" with its newline, is 12 bytes and fits the 16 kept
  // free.
  if (length + longest_line > buffer_.size()) {
    flush();
    length = 0;
  }
  char* const start = buffer_.data() + length;
  char* end = start;
  *end++ = direction;
  *end++ = ' ';
  end = std::to_chars(end, start + longest_line, port).ptr;
  *end++ = ' ';
  end = std::to_chars(end, start + longest_line, value).ptr;
  *end++ = '\n';
  // The count grows only once the line is complete; a handler that interrupts the formatting above
  // sees the old count and no partial line.
  waiting_ = length + static_cast<std::size_t>(end - start);
  const Clock::time_point now = clock_();
  // A length of 0 means this line is the first one waiting, also right after the flush above. Age
  // is looked at only when an access is recorded, so without new accesses old lines stay until
  // someone calls flush().
  if (length == 0) {
    oldest_ = now;
  } else if (now - oldest_ >= longest_wait) {
    flush();
  }
}

}  // namespace trimbench
