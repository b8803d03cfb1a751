#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "benchmeter/scpi_instrument.h"
#include "ports/descriptor.h"

namespace trimbench::perf {

// A SCPI meter on loopback, answered on a thread of its own by benchmeter's instrument, whose
// DC voltage is whatever the measurement sets: so that the measurement knows when a reading
// left the meter. One client at a time.
class ServedInstrument {
 public:
  using Clock = std::chrono::steady_clock;

  ServedInstrument();
  ~ServedInstrument();
  ServedInstrument(const ServedInstrument&) = delete;
  ServedInstrument& operator=(const ServedInstrument&) = delete;

  // "tcp-raw/127.0.0.1/PORT"
  std::string address() const;
  int port() const { return port_; }
  // The DC voltage from the next READ? on, in the meter's last digit.
  void set_reading(std::int32_t digits);
  // When the first reply that carried the reading set last went out.
  std::optional<Clock::time_point> sent() const;

 private:
  void serve();
  void answer(int client, std::string& pending);

  Descriptor listener_;
  Descriptor stop_;
  int port_ = 0;
  std::atomic<std::int32_t> digits_{0};
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> sent_;
  ScpiInstrument instrument_;
  std::thread thread_;
};

}  // namespace trimbench::perf
