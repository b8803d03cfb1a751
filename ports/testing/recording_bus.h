#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "ports/bus.h"

namespace trimbench::testing {

struct PortAccess {
  char direction;  // 'w' or 'r'
  std::uint16_t port;
  std::uint8_t value;

  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

// Shown as the trace shows it, "w 704 15", so a failed comparison reads like a trace.
void PrintTo(const PortAccess& access, std::ostream* out);

// A bus for tests: passes every access on to the bus it wraps, which must outlive it, and
// keeps them in order with the bytes that bus gave.
class RecordingBus : public Bus {
 public:
  explicit RecordingBus(Bus& inner) : inner_(inner) {}

  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

  const std::vector<PortAccess>& accesses() const { return accesses_; }
  std::vector<PortAccess> writes() const;
  void clear() { accesses_.clear(); }

 private:
  Bus& inner_;
  std::vector<PortAccess> accesses_;
};

}  // namespace trimbench::testing
