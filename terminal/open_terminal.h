#pragma once

#include <memory>

#include "console/terminal_edge.h"
#include "terminal/wake_sources.h"

namespace trimbench {

// The terminal of the program's standard input and output. Keys come from standard input,
// a terminal read raw or the bytes of a pipe or file. The screen is drawn on standard output
// when that is a terminal, and otherwise written to it as text once the program ends.
// Its waits for input wake on the sources given too, which must outlive it. Throws StartRefusal,
// with one line saying why, when the terminal cannot be driven.
std::unique_ptr<Terminal> open_terminal(DisplayAdapter adapter, const WakeSources* wakes = nullptr);

}  // namespace trimbench
