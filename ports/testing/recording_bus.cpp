/*
 * Each access goes to the inner bus first and is recorded after it returns, so one that throws
 * leaves no record and a read is kept with the byte it gave.
 */
#include "ports/testing/recording_bus.h"

#include <algorithm>
#include <iterator>
#include <ostream>

namespace trimbench::testing {

// The value is widened to unsigned because a stream prints a uint8_t as a character.
void PrintTo(const PortAccess& access, std::ostream* out) {
  *out << access.direction << ' ' << access.port << ' ' << unsigned{access.value};
}

void RecordingBus::write(std::uint16_t port, std::uint8_t value) {
  inner_.write(port, value);
  accesses_.push_back({'w', port, value});
}

std::uint8_t RecordingBus::read(std::uint16_t port) {
  const std::uint8_t value = inner_.read(port);
  accesses_.push_back({'r', port, value});
  return value;
}

std::vector<PortAccess> RecordingBus::writes() const {
  std::vector<PortAccess> result;
  std::copy_if(accesses_.begin(), accesses_.end(), std::back_inserter(result),
               [](const PortAccess& access) { return access.direction == 'w'; });
  return result;
}

}  // namespace trimbench::testing
