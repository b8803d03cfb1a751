/*
 * Helpers for tests that route channel outputs to the meters: they name a connection, list the
 * connections to try in turn, and check both meters after a routing.
 */
#include "bench/testing/jig_routing.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace trimbench::testing {

std::string connection_name(Connection connection) {
  // The state's numeric value is the index, so the names must stand in the order of the
  // enumeration.
  constexpr const char* states[] = {"unipolar", "bipolar", "current loop"};
  return "channel " + std::to_string(connection.channel) + " " +
         states[static_cast<int>(connection.state)];
}

std::vector<Connection> every_connection(int channel_count) {
  std::vector<Connection> connections;
  for (const CalibrationState calibration : calibration_states) {
    for (int channel = 0; channel < channel_count; ++channel) {
      connections.push_back({channel, calibration});
    }
  }
  // The start index is taken before the list grows, so only the forward half is mirrored: A B C
  // becomes A B C C B A, with the last one twice running.
  for (int i = static_cast<int>(connections.size()) - 1; i >= 0; --i) {
    connections.push_back(connections[static_cast<std::size_t>(i)]);
  }
  return connections;
}

void expect_routed(const SharedBench& state, Connection connection) {
  const Meter used = connection.state == CalibrationState::current_loop ? Meter::dam : Meter::dvm;
  const Meter idle = used == Meter::dam ? Meter::dvm : Meter::dam;
  const MeterReading reading = read_meter(state, used);
  // Fatal, because the first connection means something only when the meter has a reading.
  ASSERT_EQ(reading.status, MeterStatus::reading);
  EXPECT_EQ(reading.connections[0], connection);
  EXPECT_EQ(read_meter(state, idle).status, MeterStatus::nothing_connected);
}

}  // namespace trimbench::testing
