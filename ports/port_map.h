#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace trimbench {

// The two boards, each with a bench of its own.
enum class Board : std::uint8_t { m517, m539 };

// Both boards sit at the same base in every program. Channel n's register pair is
// board_base + 2n (high part) and board_base + 2n + 1 (low part).
inline constexpr std::uint16_t board_base = 704;  // 0x2C0
inline constexpr int m517_channel_count = 6;
inline constexpr int m539_channel_count = 8;

// M-517 digital I/O: outputs and inputs at separate addresses.
inline constexpr std::uint16_t m517_digital_out_first = board_base + 12;  // 716, 0x2CC
inline constexpr std::uint16_t m517_digital_out_second = board_base + 13;
inline constexpr std::uint16_t m517_digital_in_first = board_base + 14;  // 718, 0x2CE
inline constexpr std::uint16_t m517_digital_in_second = board_base + 15;

// M-539 digital I/O: each byte is written and read at one address.
inline constexpr std::uint16_t m539_digital_io_first = board_base + 16;  // 720, 0x2D0
inline constexpr std::uint16_t m539_digital_io_second = board_base + 17;

// The jigs' relay drivers are active low: a 0 bit switches its line on, 255 releases them all.
inline constexpr std::uint8_t relays_released = 255;

// M-517 jig: meter select at its select base and the next port (672, 673); relay drivers at its
// relay base and the two after it (748 to 750), and 12 and 11 below the relay base (736, 737),
// which carry the current-loop lines of channels 4 and 5.
inline constexpr std::uint16_t m517_jig_select_base = 672;                           // 0x2A0
inline constexpr std::uint16_t m517_jig_relay_base = 748;                            // 0x2EC
inline constexpr std::uint16_t m517_jig_low_relay_first = m517_jig_relay_base - 12;  // 736

// M-539 jig: meter select at its select base and the next port (640, 641); relay drivers at its
// relay base and the three after it (672 to 675).
inline constexpr std::uint16_t m539_jig_select_base = 640;  // 0x280
inline constexpr std::uint16_t m539_jig_relay_base = 672;   // 0x2A0
inline constexpr int m539_jig_relay_count = 4;

struct PortRange {
  std::uint16_t first;
  std::uint16_t count;
};

constexpr bool covers(std::span<const PortRange> ranges, std::uint16_t port) {
  for (const PortRange& range : ranges) {
    if (port >= range.first && port - range.first < range.count) {
      return true;
    }
  }
  return false;
}

// Exactly the ports each program touches, so the hardware bus asks for nothing more.
inline constexpr std::array<PortRange, 1> m517_demo_ports{{
    {board_base, 2 * m517_channel_count},
}};

inline constexpr std::array<PortRange, 1> m539_demo_ports{{
    {board_base, 2},
}};

inline constexpr std::array<PortRange, 4> m517_calibration_ports{{
    {m517_jig_select_base, 2},
    {board_base, 16},
    {m517_jig_low_relay_first, 2},
    {m517_jig_relay_base, 3},
}};

inline constexpr std::array<PortRange, 3> m539_calibration_ports{{
    {m539_jig_select_base, 2},
    {m539_jig_relay_base, m539_jig_relay_count},
    {board_base, 18},
}};

}  // namespace trimbench
