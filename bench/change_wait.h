#pragma once

#include <atomic>
#include <cstdint>

#include "bench/shared_bench.h"

namespace trimbench {

// A view sleeps until the bench's change counter moves, on a futex in the shared record, so that
// it takes no processor while nothing changes; a writer wakes it through note_change only while
// it sleeps. Sleeps until changes differs from seen, true then; false once stop is set and the
// sleep woken with stop_waiting().
bool wait_for_change(SharedBench& state, std::uint64_t seen, const std::atomic<bool>& stop);

// Wakes a view's wait_for_change() whose stop has been set. Other views that sleep wake too,
// find nothing new and sleep again.
void stop_waiting(SharedBench& state);

}  // namespace trimbench
