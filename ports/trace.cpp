#include "ports/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "console/setting_text.h"

namespace trimbench {
namespace {

// Enough lines to make each write worth its system call, little enough to never matter.
constexpr std::size_t flush_threshold = 64 * 1024;

}  // namespace

TracingBus::TracingBus(const std::string& path, std::unique_ptr<Bus> inner)
    : inner_(std::move(inner)),
      fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0) {
    const int error = errno;
    throw std::runtime_error("cannot open trace file " + printable(path) + ": " +
                             std::generic_category().message(error));
  }
  pending_.reserve(flush_threshold + 32);
}

TracingBus::~TracingBus() {
  flush();
  ::close(fd_);
}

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
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t written = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  pending_.clear();
}

void TracingBus::record(char direction, std::uint16_t port, std::uint8_t value) {
  char line[16];
  char* end = line;
  *end++ = direction;
  *end++ = ' ';
  end = std::to_chars(end, line + sizeof line, port).ptr;
  *end++ = ' ';
  end = std::to_chars(end, line + sizeof line, value).ptr;
  *end++ = '\n';
  pending_.append(line, end);
  if (pending_.size() >= flush_threshold) {
    flush();
  }
}

}  // namespace trimbench
