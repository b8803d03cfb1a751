#pragma once

#include <string>

#include "bench/shared_bench.h"

namespace trimbench {

// The board's record as a table for a person: every channel and state, with its trimmer and
// target, the reading as found and as left with the trimmer at each, and whether the state is on
// target now, or how far its trimmer must turn. Its first line says how many are.
std::string board_report(const SharedBench& state);

// Every state of the board reads its target at its calibration point now.
bool board_on_target(const SharedBench& state);

}  // namespace trimbench
