#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "bench/simulated_bench.h"
#include "ports/bus.h"
#include "ports/port_map.h"

namespace trimbench::testing {

struct PortAccess {
  char direction;  // 'w' or 'r'
  std::uint16_t port;
  std::uint8_t value;

  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

// Shown as the trace shows it, "w 704 15", so a failed comparison reads like a trace.
void PrintTo(const PortAccess& access, std::ostream* out);

// A bus for tests: keeps every access in order and answers reads from a simulated bench, so
// loopback and injected faults work through it.
class RecordingBus : public Bus {
 public:
  explicit RecordingBus(Board board = Board::m517) : bench_(board) {}

  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

  const std::vector<PortAccess>& accesses() const { return accesses_; }
  std::vector<PortAccess> writes() const;
  void clear() { accesses_.clear(); }

  SimulatedBench& bench() { return bench_; }

 private:
  SimulatedBench bench_;
  std::vector<PortAccess> accesses_;
};

}  // namespace trimbench::testing
