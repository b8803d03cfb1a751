#pragma once

#include <cstdint>
#include <optional>

#include "bench/jig.h"
#include "bench/program_asks.h"
#include "bench/shared_bench.h"

namespace trimbench {

// The bench's record of the board it holds: for each calibration state that the jig has routed
// while its reading counted (the target known and the state's jumper set), the first reading
// seen, as found, and the last, as left, each with its trimmer's position and its time.

using MillisecondClock = std::uint64_t (*)();  // milliseconds since 1970
std::uint64_t wall_clock_milliseconds();

// Takes the reading that the program asks for into the record: the state's first as found, and
// any that differs from the last in its reading or its trimmer as left. Writes nothing otherwise,
// so it may follow every change of the routing or of a reading. True when it wrote.
bool note_reading(SharedBench& state, MillisecondClock clock = wall_clock_milliseconds);

struct SeenReading {
  Digits reading;
  std::int32_t trimmer_position;
  std::uint64_t at;  // milliseconds since 1970
};

struct StateHistory {
  std::optional<SeenReading> as_found;
  std::optional<SeenReading> as_left;
};

StateHistory state_history(const SharedBench& state, int channel,
                           CalibrationState calibration_state);

}  // namespace trimbench
