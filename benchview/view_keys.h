#pragma once

#include "bench/bench_state.h"
#include "benchview/bench_view.h"
#include "console/key.h"

namespace trimbench {

enum class KeyOutcome { acted, ignored, quit };

// What one key does in the view: pick a channel or a trimmer (which ends following the
// program), turn the trimmer fine or coarse, move the channel's jumper, change the reference,
// stick or free a digital input line, clear the faults, set the board back to as found (A
// twice), follow the program or pick by hand (F), or end the view.
KeyOutcome act_on_key(const Key& key, BenchView& view, BenchState& state);

// While following, the channel and trimmer picked are those that the program asks for, when it
// asks for one; otherwise the picks stay as they are.
void follow_program(ViewSelection& selection, const BenchState& state);

}  // namespace trimbench
