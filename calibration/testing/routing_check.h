#pragma once

#include <gtest/gtest.h>

#include "bench/simulated_bench.h"
#include "bench/testing/jig_routing.h"
#include "calibration/calibration_mode.h"
#include "ports/port_io.h"

namespace trimbench::testing {

// Every routing that a calibration program writes, from a state record of its own with the
// channel and mode of that routing, reaches its channel and output on the bench.
template <typename State, typename WriteRouting>
void expect_every_routing_reaches_its_meter(Board board, int channel_count,
                                            WriteRouting write_routing) {
  SimulatedBench bench(board);
  PortIo io(bench);
  for (const Routing routing : every_routing(channel_count)) {
    SCOPED_TRACE(routing_name(routing));
    State state;
    state.channel = routing.channel;
    state.output_kind = routing.state == CalibrationState::current_loop ? OutputKind::current_loop
                                                                        : OutputKind::voltage;
    state.polarity =
        routing.state == CalibrationState::bipolar_voltage ? Polarity::bipolar : Polarity::unipolar;
    write_routing(state, io);
    expect_routed(bench.state(), routing);
  }
}

}  // namespace trimbench::testing
