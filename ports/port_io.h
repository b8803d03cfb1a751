#pragma once

#include <cstdint>

#include "ports/bus.h"

namespace trimbench {

// Byte-wide port access as the programs see it: port numbers and values arrive already
// converted to whole numbers.
class PortIo {
 public:
  explicit PortIo(Bus& bus) : bus_(bus) {}

  // Only the low 8 bits go out: 256 writes 0, -1 writes 255, -3 writes 253.
  void write_byte(std::uint16_t port, std::int16_t value);
  std::uint8_t read_byte(std::uint16_t port);

 private:
  Bus& bus_;
};

// For the ports and values a program fixes itself, which are whole numbers well within range
// and so go out as they are.
inline void write_port(PortIo& io, int port, int value) {
  io.write_byte(static_cast<std::uint16_t>(port), static_cast<std::int16_t>(value));
}

}  // namespace trimbench
