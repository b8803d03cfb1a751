#pragma once

#include <string_view>

namespace trimbench {

// Writes every byte to the descriptor, going on after a signal and after a part written: 0 once
// all are written, else the error number, EIO for a write that took nothing. Async-signal-safe,
// as it calls write alone, so a signal handler may use it too; what a failure means is the
// caller's to say.
int write_all(int fd, std::string_view bytes) noexcept;

}  // namespace trimbench
