/*
 * Judges success by the stream's state after the flush, so that a failure hidden by buffering is
 * seen too.
 */
#include "benchview/write_text.h"

#include <cerrno>
#include <ostream>
#include <system_error>

namespace trimbench {

bool write_text(const std::string& text, const char* what, std::ostream& out,
                std::ostream& errors) {
  // Cleared so that an earlier call's error is not reported here; zero leaves the reason out.
  errno = 0;
  out << text;
  out.flush();
  if (out) {
    return true;
  }
  const int error = errno;
  errors << "benchview: cannot write the " << what
         << (error != 0 ? ": " + std::generic_category().message(error) : "") << "\n";
  return false;
}

}  // namespace trimbench
