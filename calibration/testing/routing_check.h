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
  for (const Connection connection : every_connection(channel_count)) {
    SCOPED_TRACE(connection_name(connection));
    State state;
    state.channel = connection.channel;
    state.output_kind = connection.state == CalibrationState::current_loop
                            ? OutputKind::current_loop
                            : OutputKind::voltage;
    state.polarity = connection.state == CalibrationState::bipolar_voltage ? Polarity::bipolar
                                                                           : Polarity::unipolar;
    write_routing(state, io);
    expect_routed(bench.state(), connection);
  }
}

}  // namespace trimbench::testing
