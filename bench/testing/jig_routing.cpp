#include "bench/testing/jig_routing.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace trimbench::testing {

std::string routing_name(Routing routing) {
  constexpr const char* paths[] = {"unipolar", "bipolar", "current loop"};
  return "channel " + std::to_string(routing.channel) + " " +
         paths[static_cast<int>(routing.state)];
}

std::vector<Routing> every_routing(int channel_count) {
  std::vector<Routing> routings;
  for (const CalibrationState calibration : calibration_states) {
    for (int channel = 0; channel < channel_count; ++channel) {
      routings.push_back({channel, calibration});
    }
  }
  for (int i = static_cast<int>(routings.size()) - 1; i >= 0; --i) {
    routings.push_back(routings[static_cast<std::size_t>(i)]);
  }
  return routings;
}

void expect_routed(const SharedBench& state, Routing routing) {
  const Meter used = routing.state == CalibrationState::current_loop ? Meter::dam : Meter::dvm;
  const Meter idle = used == Meter::dam ? Meter::dvm : Meter::dam;
  const MeterReading reading = read_meter(state, used);
  ASSERT_EQ(reading.status, MeterStatus::reading);
  EXPECT_EQ(reading.connections[0], (Connection{routing.channel, routing.state}));
  EXPECT_EQ(read_meter(state, idle).status, MeterStatus::nothing_connected);
}

}  // namespace trimbench::testing
