#include <array>
#include <cstddef>

#include "calibration/meter_select.h"
#include "m517_calibration/jig_ports.h"
#include "m517_calibration/trim_program.h"

namespace trimbench::m517 {

namespace {

struct Route {
  int relay_bit;
  int relay_port_offset;  // from the jig's reference port 748
  int select_bit;
};

struct UnipolarRoute {
  Route route;
  // The current-loop line: 255 minus the base goes to the reference port plus this offset.
  int current_byte_base;
  int current_port_offset;
};

// Unipolar voltage, and the current loop, by channel.
constexpr std::array<UnipolarRoute, 6> unipolar_routes{{
    {{1, 1, 1}, 16, 0},
    {{2, 1, 2}, 32, 0},
    {{4, 1, 4}, 64, 0},
    {{8, 1, 8}, 128, 0},
    {{16, 1, 16}, 251, -11},
    {{32, 1, 32}, 247, -11},
}};

constexpr std::array<Route, 6> bipolar_routes{{
    {64, 1, 1},
    {128, 1, 2},
    {1, 0, 4},
    {2, 0, 8},
    {4, 0, 16},
    {8, 0, 32},
}};

// The relay ports released before the chosen one is written, by the chosen port's offset.
struct Release {
  std::array<int, 3> offsets;
  std::size_t count;
};

constexpr std::array<Release, 3> releases{{
    {{relay_second, relay_low_first, relay_low_second}, 3},
    {{relay_first, relay_low_first, relay_low_second}, 3},
    {{relay_first, relay_second}, 2},
}};

}  // namespace

void route_meter(const TrimState& state, PortIo& io) {
  const auto channel = static_cast<std::size_t>(state.channel);
  const UnipolarRoute& unipolar = unipolar_routes[channel];
  const bool current_loop = state.output_kind == OutputKind::current_loop;
  Route route = state.polarity == Polarity::bipolar ? bipolar_routes[channel] : unipolar.route;
  if (current_loop) {
    route.relay_bit = 0;
    route.relay_port_offset = relay_current_loop;
  }

  const Release& release = releases[static_cast<std::size_t>(route.relay_port_offset)];
  for (std::size_t i = 0; i < release.count; ++i) {
    write_relay(io, release.offsets[i], relays_released);
  }
  write_relay(io, route.relay_port_offset, relays_released - route.relay_bit);

  if (current_loop) {
    const int current_byte = relays_released - unipolar.current_byte_base;
    write_relay(io, unipolar.current_port_offset, current_byte);
    write_relay(io, relay_low_first, relays_released);
    write_relay(io, relay_low_second, relays_released);
    // Channels 4 and 5 have their current-loop line on both low relay ports.
    if (unipolar.current_port_offset == relay_low_second) {
      write_relay(io, relay_low_first, current_byte);
      write_relay(io, relay_low_second, current_byte);
    }
  }

  select_meter(io, m517_jig_select_base, state.output_kind, route.select_bit);
}

}  // namespace trimbench::m517
