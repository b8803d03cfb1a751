#pragma once

#include <cstdint>

#include "ports/port_io.h"
#include "ports/port_map.h"

namespace trimbench::m539 {

// The jig's relay ports, as offsets from its first, 672.
inline constexpr int relay_first = 0;         // 672, two lines for each of channels 0 to 3
inline constexpr int relay_second = 1;        // 673, channels 4 to 7
inline constexpr int relay_current_loop = 2;  // 674, the current loops

constexpr std::uint16_t relay_port(int offset) {
  return static_cast<std::uint16_t>(m539_jig_relay_base + offset);
}

inline void write_relay(PortIo& io, int offset, int value) {
  write_port(io, relay_port(offset), value);
}

}  // namespace trimbench::m539
