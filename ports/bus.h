#pragma once

#include <cstdint>

namespace trimbench {

// The edge between the programs and whatever answers on the I/O bus: the real board and jig,
// the simulated bench, or a test's recording.
class Bus {
 public:
  virtual ~Bus() = default;
  virtual void write(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t read(std::uint16_t port) = 0;
};

}  // namespace trimbench
