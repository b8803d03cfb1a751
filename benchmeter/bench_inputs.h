#pragma once

#include <chrono>
#include <cstdio>
#include <optional>

#include "bench/bench_file.h"
#include "benchmeter/scpi_instrument.h"

namespace trimbench {

// The simulated bench's meter inputs, read from its file at the moment asked. A file found unfit,
// removed or replaced is opened afresh, at most once a second, with a line on notices saying
// what was found.
class BenchInputs {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws a Failure when the bench cannot be opened.
  BenchInputs(Board board, BenchPlace place, std::FILE* notices);

  MeterInput input(Quantity quantity);

 private:
  void keep_shared(Clock::time_point now);

  Board board_;
  BenchPlace place_;
  std::FILE* notices_;
  std::optional<BenchFile> bench_;
  Clock::time_point next_check_{};
  Clock::time_point next_reopen_{};
};

}  // namespace trimbench
