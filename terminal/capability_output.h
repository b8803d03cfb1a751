#pragma once

namespace trimbench {

// Sends a capability string of the terminal library's terminal on standard output, its padding
// worked out, at once rather than with the library's next update; false when it cannot be
// written.
bool put_capability(const char* value) noexcept;

}  // namespace trimbench
