#pragma once

#include "bench/bench_state.h"
#include "benchview/bench_view.h"
#include "console/key.h"

namespace trimbench {

enum class KeyOutcome { acted, ignored, quit };

// What one key does in the view: pick a channel or a trimmer, turn the trimmer fine or coarse,
// move the channel's jumper, change the reference, stick or free a digital input line, clear
// the faults, set the board back to as found (A twice), or end the view.
KeyOutcome act_on_key(const Key& key, BenchView& view, BenchState& state);

}  // namespace trimbench
