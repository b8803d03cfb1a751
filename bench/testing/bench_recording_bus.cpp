/*
 * Puts a recording bus in front of a bench for the given board.
 */
#include "bench/testing/bench_recording_bus.h"

namespace trimbench::testing {

BenchRecordingBus::BenchRecordingBus(Board board)
    : OwnedBench{SimulatedBench(board)}, RecordingBus(simulated) {}

}  // namespace trimbench::testing
