#include "terminal/capability_output.h"

#include <cstdio>

// Of its own, as the library's capability names, which it makes macros, would clash elsewhere.
#include <term.h>

namespace trimbench {

bool put_capability(const char* value) noexcept {
  tputs(value, 1, [](int byte) { return std::putchar(byte); });
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

}  // namespace trimbench
