/*
 * Names the jig's relay ports by their signed distance from one base port and writes to them by
 * that distance. Offsets 0 to 2 also serve route_meter as the index into its release table, so
 * they cannot be renumbered alone.
 */
#pragma once

#include <cstdint>

#include "ports/port_io.h"
#include "ports/port_map.h"

namespace trimbench::m517 {

// The jig's relay lines, as offsets from its reference port 748.
inline constexpr int relay_first = 0;         // 748
inline constexpr int relay_second = 1;        // 749
inline constexpr int relay_current_loop = 2;  // 750
inline constexpr int relay_low_first = -12;   // 736
inline constexpr int relay_low_second = -11;  // 737

// The sum is formed as an int, so negative offsets work: 748 - 12 gives 736. It has to fit 16
// bits.
constexpr std::uint16_t relay_port(int offset) {
  return static_cast<std::uint16_t>(m517_jig_relay_base + offset);
}

inline void write_relay(PortIo& io, int offset, int value) {
  write_port(io, relay_port(offset), value);
}

}  // namespace trimbench::m517
