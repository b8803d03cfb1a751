/*
 * Calls write again and again, each time dropping from the front of the view what was taken, until
 * nothing is left or a call fails.
 */
#include "text/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace trimbench {

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return errno;
    }
    // Going on here could loop for ever.
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace trimbench
