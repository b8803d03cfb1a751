#include "ports/port_io.h"

namespace trimbench {

void PortIo::write_byte(std::uint16_t port, std::int16_t value) {
  // Conversion to an unsigned type keeps the value modulo 256, which is the low byte.
  bus_.write(port, static_cast<std::uint8_t>(value));
}

std::uint8_t PortIo::read_byte(std::uint16_t port) {
  return bus_.read(port);
}

}  // namespace trimbench
