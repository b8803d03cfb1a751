#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ports/bus.h"

namespace trimbench {

// Forwards every access to the inner bus and appends it to a file as "w PORT VALUE" or
// "r PORT VALUE", the byte actually written or read. Lines gather in memory and go out on
// flush(), which the program calls before every poll, line input and at its end, or once
// enough have gathered.
class TracingBus : public Bus {
 public:
  // Creates the file with mode 0600 if needed and appends to it; throws std::runtime_error
  // naming the file and the reason when it cannot be opened.
  TracingBus(const std::string& path, std::unique_ptr<Bus> inner);
  ~TracingBus() override;
  TracingBus(const TracingBus&) = delete;
  TracingBus& operator=(const TracingBus&) = delete;

  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

  // A failed write drops the lines gathered so far: the trace must never stop the program.
  void flush();

 private:
  void record(char direction, std::uint16_t port, std::uint8_t value);

  std::unique_ptr<Bus> inner_;
  int fd_;
  std::string pending_;
};

}  // namespace trimbench
