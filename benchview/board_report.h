#pragma once

#include <string>

#include "bench/shared_bench.h"

namespace trimbench {

// The board's record as a table for a person: every channel and state, with its trimmer and
// target, the reading as found and as left with the trimmer and the time at each, and whether
// the state is on target now, or why not: how far its trimmer must turn, out of its reach, or,
// for the state the program asks for now, the jumper to move first. Its first line says how many
// are.
std::string board_report(const SharedBench& state);

// Of a real board, the readings its real meters took, as found and as left with each one's time
// and meter, each state judged as its meter last left it.
//
// Every state of the board reads its target at its calibration point now, the one that the
// program asks for with the jumper it needs; on a real board, was left reading it.
bool board_on_target(const SharedBench& state);

}  // namespace trimbench
