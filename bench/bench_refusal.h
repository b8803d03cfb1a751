#pragma once

#include <cerrno>
#include <string>

#include "text/failure.h"

namespace trimbench {

// A bench that cannot be opened, checked or made is refused in one line that names its folder or
// file.
[[noreturn]] inline void refuse(const std::string& what) {
  throw Failure(what);
}

[[noreturn]] inline void refuse_error(const std::string& what, int error) {
  refuse(failed_call(what, error));
}

// For the failure of the call just made: errno is taken before the message is built.
[[noreturn]] inline void refuse_failed(const char* doing, const std::string& what) {
  const int error = errno;
  refuse_error(doing + what, error);
}

}  // namespace trimbench
