#pragma once

#include <cstddef>
#include <string>

#include "bench/simulated_bench.h"

namespace trimbench {

// The last loopback test's verdict, as the bench read it, in one row of at most width
// characters: "D/I/O: all 16 lines good", "D/I/O: 2 lines failed: input 1 bit 3 stuck at 1, bit 5
// stuck at 0". Where the words of every failing line would not fit, a map of each input's
// lines instead, bit 0 first.
std::string loopback_text(const LoopbackVerdict& verdict, std::size_t width);

}  // namespace trimbench
