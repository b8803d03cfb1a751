#pragma once

#include <cstddef>

// A shared file mapping faults with SIGBUS once its file is cut shorter under it, by another
// process or by hand. The guard answers such a fault with fresh private memory over the whole
// mapping, so the process goes on, on a bench of its own, and notes that it did. A fault
// anywhere else takes the course it had before the guard.
namespace trimbench::mapping_guard {

// Watches the mapping until forget(); installs the handler, again if another took its place
// meanwhile (that one is then passed the faults that are not the guard's).
void watch(void* address, std::size_t size);
void forget(void* address);
// Puts the handler back on top, for a process that installs handlers of its own later.
void reinstall();

// Whether the guard has had to stand in for this mapping.
bool lost(const void* address);

}  // namespace trimbench::mapping_guard
