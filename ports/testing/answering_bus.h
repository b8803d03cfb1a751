#pragma once

#include <cstdint>
#include <map>

#include "ports/bus.h"

namespace trimbench::testing {

// A bus on which only the ports a test names answer, each with the byte it was given; a read
// of any other port finds nothing there and gives 255, and writes go nowhere.
class AnsweringBus : public Bus {
 public:
  void answer(std::uint16_t port, std::uint8_t value) { answers_[port] = value; }

  void write(std::uint16_t, std::uint8_t) override {}
  std::uint8_t read(std::uint16_t port) override {
    const auto found = answers_.find(port);
    return found == answers_.end() ? 255 : found->second;
  }

 private:
  std::map<std::uint16_t, std::uint8_t> answers_;
};

}  // namespace trimbench::testing
