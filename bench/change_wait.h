#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "bench/shared_bench.h"

namespace trimbench {

// A view sleeps until the bench's change counter moves, on a futex in the shared record, so that
// it takes no processor while nothing changes; a writer wakes it through note_change only while
// it sleeps. Sleeps until changes differs from seen, true then; false once stop is set and the
// sleep woken with stop_waiting(). No one sleep on the futex lasts longer than longest_sleep,
// after which it looks again at stop and at the counter: whatever the file holds or becomes, a
// wake that cannot reach the sleep (a file cut short under it) keeps no one waiting for longer.
inline constexpr std::chrono::milliseconds longest_sleep{1000};

bool wait_for_change(SharedBench& state, std::uint64_t seen, const std::atomic<bool>& stop,
                     std::chrono::milliseconds sleep_limit = longest_sleep);

// Wakes a view's wait_for_change() whose stop has been set. Other views that sleep wake too,
// find nothing new and sleep again.
void stop_waiting(SharedBench& state);

}  // namespace trimbench
