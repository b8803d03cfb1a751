#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "terminal/testing/pty_session.h"

namespace trimbench::perf {

// What the scheduler has counted of a process so far, over all its threads
// (/proc/PID/task/TID/schedstat): the time it has run, to the nanosecond, and the times it was
// given the processor, which for a program that sleeps between its work are its wake-ups.
struct Scheduled {
  double seconds = 0;
  std::uint64_t runs = 0;
};

// One thread's, from its schedstat file.
inline Scheduled scheduled_task(const std::filesystem::path& task) {
  std::ifstream file(task / "schedstat");
  double nanoseconds = 0;
  double waited = 0;
  std::uint64_t runs = 0;
  file >> nanoseconds >> waited >> runs;
  return {nanoseconds / 1e9, runs};
}

inline Scheduled scheduled(pid_t pid) {
  Scheduled total;
  std::error_code missing;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", missing)) {
    const Scheduled thread = scheduled_task(task.path());
    total.seconds += thread.seconds;
    total.runs += thread.runs;
  }
  return total;
}

// A process's use of the processor over a spell.
struct IdleUse {
  double percent = 0;  // of one core
  double wakeups_per_second = 0;
  double microseconds_per_wakeup = 0;
};

inline IdleUse idle_use(const Scheduled& before, const Scheduled& after, double seconds) {
  const double ran = after.seconds - before.seconds;
  const auto runs = static_cast<double>(after.runs - before.runs);
  return {100 * ran / seconds, runs / seconds, runs > 0 ? 1e6 * ran / runs : 0};
}

inline std::string idle_text(const IdleUse& use) {
  char text[128];
  std::snprintf(text, sizeof text, "%.3f %% of one core, %.1f wake-ups a second, %.0f µs each",
                use.percent, use.wakeups_per_second, use.microseconds_per_wakeup);
  return text;
}

// A small program that wakes once a second to redraw its terminal, measured in the same spell
// beside the program measured: the machine's noise moves both alike, so their ratio holds where
// the percentages do not.
class Peer {
 public:
  static constexpr const char* command = "watch -n 1 date";

  Peer()
      : session_(WATCH_PATH, {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}, 25, 80,
                 {"-n", "1", "date"}) {}

  bool ready() { return session_.wait_for_text(1, "Every"); }
  // Takes what it wrote, as a terminal would, so that it never waits to write.
  void read() { session_.read_waiting(); }
  Scheduled scheduled() const { return perf::scheduled(session_.pid()); }

 private:
  using PtySession = trimbench::testing::PtySession;
  PtySession session_;
};

}  // namespace trimbench::perf
