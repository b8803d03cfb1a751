/*
 * Queues samples made by a test and signals them through an eventfd, so a reader can poll the
 * descriptor. give and fail each build a sample and pass it to add, which queues it and raises the
 * count; take removes the oldest.
 */
#include "meters/testing/given_meter.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace trimbench::testing {

GivenMeter::GivenMeter(Quantity quantity, ScpiIdentity identity)
    : news_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      quantity_(quantity),
      identity_(std::move(identity)) {
  EXPECT_TRUE(news_.valid());
}

std::optional<MeterSample> GivenMeter::take() {
  if (samples_.empty()) {
    return std::nullopt;
  }
  MeterSample sample = std::move(samples_.front());
  samples_.pop_front();
  // One read resets the whole count, say 3 after three adds, so it waits until the last sample has
  // gone. Reading earlier would leave samples queued behind a descriptor that is no longer
  // readable.
  if (samples_.empty()) {
    std::uint64_t count = 0;
    EXPECT_EQ(::read(news_.get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
  }
  return sample;
}

void GivenMeter::add(MeterSample sample) {
  samples_.push_back(std::move(sample));
  const std::uint64_t one = 1;
  EXPECT_EQ(::write(news_.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

void GivenMeter::give(double value) {
  MeterSample sample;
  sample.kind = MeterSample::Kind::reading;
  sample.quantity = quantity_;
  sample.value = value;
  sample.identity = identity_;
  add(std::move(sample));
}

void GivenMeter::fail(std::string line) {
  MeterSample sample;
  sample.quantity = quantity_;
  sample.fault = std::move(line);
  add(std::move(sample));
}

}  // namespace trimbench::testing
