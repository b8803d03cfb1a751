#pragma once

#include <cstdint>

#include "console/console.h"
#include "ports/port_io.h"
#include "ports/port_map.h"

namespace trimbench {

// The ports of one board's digital I/O and the two jig relay bytes that show what was read.
struct DioPorts {
  std::uint16_t output_first;
  std::uint16_t output_second;
  std::uint16_t input_first;
  std::uint16_t input_second;
  std::uint16_t readback_first;
  std::uint16_t readback_second;
};

inline constexpr DioPorts m517_dio_ports{
    .output_first = m517_digital_out_first,
    .output_second = m517_digital_out_second,
    .input_first = m517_digital_in_first,
    .input_second = m517_digital_in_second,
    .readback_first = m517_jig_relay_base,
    .readback_second = m517_jig_relay_base + 1,
};

// The M-539 reads its inputs back at the addresses it writes.
inline constexpr DioPorts m539_dio_ports{
    .output_first = m539_digital_io_first,
    .output_second = m539_digital_io_second,
    .input_first = m539_digital_io_first,
    .input_second = m539_digital_io_second,
    .readback_first = m539_jig_relay_base,
    .readback_second = m539_jig_relay_base + 1,
};

// Row 20 shows the first input byte on the left, bit 0 leftmost, and the second on the right,
// bit 0 rightmost.
enum class BitGroup { left, right };

void show_bit_marks(Console& console, int value, BitGroup group);

// Writes every pattern to both output bytes and expects it back on both inputs; when any
// differs, walks one bit through both bytes to mark the failing lines. The outcome is on the
// screen (rows 20 and 22), the bell and the jig's read-back bytes.
void dio_loopback_test(Console& console, PortIo& io, const DioPorts& ports);

}  // namespace trimbench
