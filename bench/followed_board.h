#pragma once

#include <cstdint>
#include <memory>

#include "bench/bench_file.h"
#include "bench/port_writes.h"
#include "ports/bus.h"

namespace trimbench {

// A real board and its jig, followed in a real board's file: every write goes to the board
// first, then into the file as the simulated bench takes it, so that a view reads what the
// program asks of the board from the same writes by the same code. Reads go to the board alone.
class FollowedBoard : public Bus {
 public:
  FollowedBoard(std::unique_ptr<Bus> board, BenchFile file);

  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

 private:
  std::unique_ptr<Bus> board_;
  BenchFile file_;
  PortWrites writes_;
};

}  // namespace trimbench
