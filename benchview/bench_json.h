#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bench/bench_file.h"
#include "bench/shared_bench.h"

namespace trimbench {

// The bench as a script reads it: the board and its reference; each channel's code, jumper,
// voltage, loop current and trimmers; the closed relay lines and the meter-select lines that
// are on, with where they lead; both meters; the digital I/O with its faults; the last port
// writes, oldest first; and the program that has the bench, if one has.
nlohmann::ordered_json bench_json(const SharedBench& state,
                                  const std::optional<BenchHolder>& holder);

}  // namespace trimbench
