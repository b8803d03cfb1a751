#pragma once

#include <array>
#include <cstdint>

#include "bench/shared_bench.h"
#include "ports/port_map.h"

namespace trimbench {

// A program's port writes as a bench file takes them, the same for the simulated bench and for
// a real board followed, so that what a view reads of the program comes from the writes alone.
class PortWrites {
 public:
  explicit PortWrites(Board board);

  // Takes one write into the record: the port's latch, the recent writes, and a channel's code
  // once its low byte is written; tells the views when anything they show has moved, with what
  // the caller changed beside it. True when what a meter reads of a calibration point may have
  // moved with it: the jig's routing changed, or a channel took a calibration code, as only such
  // readings are kept.
  bool take(SharedBench& state, std::uint16_t port, std::uint8_t value,
            bool changed_beside = false) const;

 private:
  Board board_;
  unsigned code_ports_;  // the register pairs of the board's channels, from board_base
  // The jig's relay and meter-select ports, by bit from the first of them.
  std::array<std::uint64_t, 2> jig_ports_{};
};

}  // namespace trimbench
