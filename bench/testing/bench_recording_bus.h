#pragma once

#include "bench/simulated_bench.h"
#include "ports/port_map.h"
#include "ports/testing/recording_bus.h"

namespace trimbench::testing {

// The bench of a BenchRecordingBus, a base of its own so that it is made before the recording
// that wraps it.
struct OwnedBench {
  SimulatedBench simulated;
};

// A recording bus in front of a simulated bench of its own, which answers its reads, so that
// loopback and injected faults work through it.
class BenchRecordingBus : private OwnedBench, public RecordingBus {
 public:
  explicit BenchRecordingBus(Board board = Board::m517);

  SimulatedBench& bench() { return simulated; }
};

}  // namespace trimbench::testing
