#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace trimbench::perf {

// The time a process has run so far, to the nanosecond, from the scheduler's statistics.
inline double processor_seconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  file >> nanoseconds;
  return nanoseconds / 1e9;
}

}  // namespace trimbench::perf
