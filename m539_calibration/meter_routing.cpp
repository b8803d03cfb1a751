#include <array>
#include <cstddef>

#include "calibration/meter_select.h"
#include "m539_calibration/jig_ports.h"
#include "m539_calibration/trim_program.h"

namespace trimbench::m539 {

namespace {

struct ChannelRoute {
  int bipolar_bit;  // the unipolar path is the next bit up
  int relay_port;   // from the jig's first relay port, 672
  int meter_bits;
};

// Relay ports 672 and 673 carry two lines for each of four channels; 674 the current loops.
constexpr std::array<ChannelRoute, m539_channel_count> channel_routes{{
    {1, 0, 1},
    {4, 0, 2},
    {16, 0, 4},
    {64, 0, 8},
    {1, 1, 16},
    {4, 1, 32},
    {16, 1, 64},
    {64, 1, 128},
}};

// The relay ports released before the chosen one is written, by the chosen one.
constexpr std::array<std::array<int, 2>, 3> releases{{
    {relay_second, relay_current_loop},
    {relay_first, relay_current_loop},
    {relay_first, relay_second},
}};

}  // namespace

void route_meter(const TrimState& state, PortIo& io) {
  const ChannelRoute& route = channel_routes[static_cast<std::size_t>(state.channel)];
  const bool voltage = state.output_kind == OutputKind::voltage;
  const int relay_bits =
      state.polarity == Polarity::unipolar ? 2 * route.bipolar_bit : route.bipolar_bit;
  const int relay_port = voltage ? route.relay_port : relay_current_loop;
  const int relay_value = relays_released - (voltage ? relay_bits : route.meter_bits);

  for (const int released : releases[static_cast<std::size_t>(relay_port)]) {
    write_relay(io, released, relays_released);
  }
  if (voltage) {
    write_relay(io, relay_current_loop, relays_released);
  }
  write_relay(io, relay_port, relay_value);

  select_meter(io, m539_jig_select_base, state.output_kind, route.meter_bits);
}

}  // namespace trimbench::m539
