#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "meters/meter_address.h"
#include "meters/scpi_meter.h"
#include "meters/timing.h"

namespace trimbench {

// What a meter gave when it was last asked: a reading, or why there is none.
struct MeterSample {
  enum class Kind : std::uint8_t { reading, nothing_connected, several_connected, fault };

  Kind kind = Kind::fault;
  Quantity quantity = Quantity::dc_voltage;
  double value = 0;                      // a reading, in the bench's unit of the quantity
  std::string fault;                     // for a fault, the one line that says what failed
  std::optional<ScpiIdentity> identity;  // of the SCPI meter that gave it

  friend bool operator==(const MeterSample&, const MeterSample&) = default;
};

struct MeterSettings {
  std::chrono::milliseconds limit = exchange_limit;  // of each exchange
  std::chrono::milliseconds interval{100};           // from one reading to the next
  std::chrono::milliseconds reconnect{1000};         // from one connection tried to the next
  // Of one sample taken in a row, after which the same again wakes no one.
  std::size_t repeats_that_wake = std::numeric_limits<std::size_t>::max();
};

// The course of one SCPI meter, step by step on the timing given: it connects and asks who the
// meter is, sets it up for the quantity wanted (again whenever another is wanted), then reads it
// once an interval. The meter is asked to pause for the interval before each reading, within a
// quarter of the exchange's limit: the reply then comes with the next reading due, and one wake
// serves both. A failure gives a fault sample and drops the connection; the next is tried
// no sooner than the reconnect pace after the one before.
class MeterSession {
 public:
  using Connect = std::function<ConnectedMeter(const MeterAddress&, const LinkSettings&)>;

  MeterSession(MeterAddress address, Quantity quantity, MeterSettings settings, Timing& timing,
               int cancel = -1, Connect connect = connect_meter);

  struct Step {
    std::optional<MeterSample> sample;
    Timing::Clock::time_point next;  // when the next step is due
  };
  // Does what is due now, if anything; a quantity newly wanted is due at once.
  Step step();
  void measure(Quantity quantity) { wanted_ = quantity; }

 private:
  MeterSample fault(std::string line) const;

  MeterAddress address_;
  std::string name_;
  Quantity wanted_;
  MeterSettings settings_;
  Timing& timing_;
  int cancel_;
  Connect connect_;
  std::optional<ConnectedMeter> meter_;
  std::optional<Quantity> configured_;
  Timing::Clock::time_point next_connect_{};
  Timing::Clock::time_point next_reading_{};
};

}  // namespace trimbench
