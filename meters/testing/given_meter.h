#pragma once

#include <deque>
#include <optional>
#include <string>

#include "meters/meter_source.h"
#include "ports/descriptor.h"

namespace trimbench::testing {

// A meter that gives, one take at a time, the samples a test puts in it, in the quantity it was
// last set to, as a SCPI meter's source would: its descriptor is readable while one waits.
class GivenMeter : public MeterSource {
 public:
  explicit GivenMeter(Quantity quantity, ScpiIdentity identity = {"HP", "34401A", "MY1", "11"});

  std::optional<MeterSample> take() override;
  int descriptor() const override { return news_.get(); }
  void measure(Quantity quantity) override { quantity_ = quantity; }
  void count_again() override { ++counted_again_; }

  Quantity quantity() const { return quantity_; }
  // How often its reader has begun counting afresh.
  int counted_again() const { return counted_again_; }
  // A reading, in volts or milliamperes.
  void give(double value);
  void fail(std::string line);

 private:
  void add(MeterSample sample);

  Descriptor news_;
  Quantity quantity_;
  ScpiIdentity identity_;
  std::deque<MeterSample> samples_;
  int counted_again_ = 0;
};

}  // namespace trimbench::testing
