/*
 * Leads one SCPI meter through connecting, setup and reading, where each call of step does what is
 * due and returns the time of the next. What is due follows from the connection held, the quantity
 * it was last set up for and two deadlines. A MeterError becomes a fault sample; one during setup
 * or reading also drops the connection, so the next step starts over by connecting.
 */
#include "meters/meter_session.h"

#include <algorithm>
#include <utility>

#include "meters/meter_error.h"

namespace trimbench {

MeterSession::MeterSession(MeterAddress address, Quantity quantity, MeterSettings settings,
                           Timing& timing, int cancel, Connect connect)
    : address_(std::move(address)),
      name_(address_text(address_)),
      wanted_(quantity),
      settings_(settings),
      timing_(timing),
      cancel_(cancel),
      connect_(std::move(connect)) {}

MeterSample MeterSession::fault(std::string line) const {
  MeterSample sample;
  sample.quantity = wanted_;
  sample.fault = std::move(line);
  return sample;
}

MeterSession::Step MeterSession::step() {
  const Timing::Clock::time_point now = timing_.now();
  if (!meter_) {
    if (now < next_connect_) {
      return {std::nullopt, next_connect_};
    }
    // Set before the attempt, so that a failed one is paced too.
    next_connect_ = now + settings_.reconnect;
    try {
      meter_.emplace(connect_(address_, {name_, timing_, settings_.limit, cancel_}));
      configured_.reset();
      next_reading_ = now;
    } catch (const MeterError& error) {
      return {fault(error.what()), next_connect_};
    }
  }
  if (now < next_reading_ && configured_ == wanted_) {
    return {std::nullopt, next_reading_};
  }
  try {
    if (configured_ != wanted_) {
      configured_.reset();
      meter_->meter.configure(wanted_, std::min(settings_.interval, settings_.limit / 4));
      configured_ = wanted_;
    }
    MeterSample sample;
    sample.kind = MeterSample::Kind::reading;
    sample.quantity = wanted_;
    sample.value = meter_->meter.read();
    sample.identity = meter_->identity;
    // Counted from the start of the step, so the time the reply took is part of the interval.
    next_reading_ = now + settings_.interval;
    return {std::move(sample), next_reading_};
  } catch (const MeterError& error) {
    meter_.reset();
    // A failure 300 ms after connecting waits until 1 s; one after 5 s retries at once.
    return {fault(error.what()), std::max(next_connect_, timing_.now())};
  }
}

}  // namespace trimbench
