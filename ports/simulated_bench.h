#pragma once

#include <array>
#include <cstdint>

#include "ports/bus.h"

namespace trimbench {

// A board and jig that need no hardware: every port latches the last byte written; the
// M-517's inputs read back its outputs and the M-539's digital I/O reads back itself. Any
// other read finds nothing on the bus and gives 255.
class SimulatedBench : public Bus {
 public:
  SimulatedBench();

  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

  // The last byte written to the port; 255 before the first write.
  std::uint8_t latched(std::uint16_t port) const { return latches_[port]; }

  // A broken input line for the digital I/O diagnosis: from now on the bit of that input
  // byte (718, 719, 720 or 721) reads as the level, whatever was written.
  void stick_input_bit(std::uint16_t input_port, int bit, bool level);
  void clear_faults();

 private:
  struct InputFault {
    std::uint8_t stuck_low = 0;
    std::uint8_t stuck_high = 0;
  };

  std::array<std::uint8_t, 65536> latches_;
  std::array<InputFault, 4> faults_{};
};

}  // namespace trimbench
