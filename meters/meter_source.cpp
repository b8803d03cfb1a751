/*
 * Provides the two kinds of meter source and the choice between them. The simulated one computes
 * its sample when asked. The SCPI one runs a MeterSession on its own thread, which leaves the
 * newest sample under a mutex and signals an eventfd when that sample is news; take empties both
 * together. Requests go the other way through a flag and a wanted quantity under the same mutex,
 * with a condition variable to end the thread's sleep.
 */
#include "meters/meter_source.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "bench/jig.h"
#include "text/failure.h"

namespace trimbench {

namespace {

// Non-blocking, so that draining an event with nothing in it returns at once instead of hanging
// the reader.
Descriptor make_event() {
  Descriptor event(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!event.valid()) {
    throw Failure(failed_call("cannot make a meter's event", errno));
  }
  return event;
}

// A full counter is readable all the same, so a write that finds it full has done its work.
void signal(const Descriptor& event) {
  const std::uint64_t one = 1;
  while (::write(event.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Empty already is as good as emptied.
void drain(const Descriptor& event) {
  std::uint64_t count = 0;
  while (::read(event.get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace

SimulatedMeter::SimulatedMeter(BenchOf bench, Quantity quantity)
    : bench_(std::move(bench)), quantity_(quantity) {}

std::optional<MeterSample> SimulatedMeter::take() {
  const Meter meter = quantity_ == Quantity::dc_current ? Meter::dam : Meter::dvm;
  const MeterReading reading = read_meter(bench_(), meter);
  MeterSample sample;
  sample.quantity = quantity_;
  switch (reading.status) {
    case MeterStatus::reading:
      sample.kind = MeterSample::Kind::reading;
      sample.value = reading.reading;
      break;
    case MeterStatus::nothing_connected:
      sample.kind = MeterSample::Kind::nothing_connected;
      break;
    case MeterStatus::several_connected:
      sample.kind = MeterSample::Kind::several_connected;
      break;
  }
  return sample;
}

// The session is given the descriptor of stop_, which must exist by then. The thread is declared
// last and so starts last, when all that run uses has been built.
ScpiMeterSource::ScpiMeterSource(MeterAddress address, Quantity quantity, MeterSettings settings,
                                 MeterSession::Connect connect, Timing& timing)
    : news_(make_event()),
      stop_(make_event()),
      session_(std::move(address), quantity, settings, timing, stop_.get(), std::move(connect)),
      news_of_(settings.repeats_that_wake),
      wanted_(quantity),
      thread_([this] { run(); }) {}

// The flag and the notice end a sleep between readings, and the stop event cuts into an exchange
// under way. Nothing drains that event, so it stays readable for later waits too. The join comes
// before any member is destroyed.
ScpiMeterSource::~ScpiMeterSource() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  asked_.notify_one();
  signal(stop_);
  thread_.join();
}

std::optional<MeterSample> ScpiMeterSource::take() {
  // Emptied with the sample taken, as news is told under the lock: readable again only for news
  // that comes after.
  const std::lock_guard lock(mutex_);
  drain(news_);
  if (newest_) {
    // Only samples handed to the reader count as repeats; one overwritten before it was taken does
    // not.
    news_of_.taken(*newest_);
  }
  return std::exchange(newest_, std::nullopt);
}

void ScpiMeterSource::count_again() {
  const std::lock_guard lock(mutex_);
  news_of_.count_again();
}

void ScpiMeterSource::measure(Quantity quantity) {
  {
    const std::lock_guard lock(mutex_);
    wanted_ = quantity;
  }
  asked_.notify_one();
}

// The lock is released while the session talks to the meter, so take and measure need not wait for
// an exchange. The session itself needs no lock, as only this thread uses it once it runs.
void ScpiMeterSource::run() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    const Quantity wanted = wanted_;
    session_.measure(wanted);
    lock.unlock();
    MeterSession::Step step = session_.step();
    lock.lock();
    if (step.sample) {
      if (news_of_.is_news(*step.sample)) {
        signal(news_);
      }
      // Replaces a sample that nobody took. One that is no news is stored as well, without waking
      // the reader.
      newest_ = std::move(step.sample);
    }
    // A meter that keeps the pace itself has the next reading due already: no call to wait.
    if (step.next > Timing::Clock::now()) {
      // Compares with the quantity this step was given, so a change made during the step is
      // noticed before sleeping, even though its notice found no one waiting.
      asked_.wait_until(lock, step.next, [&] { return ending_ || wanted_ != wanted; });
    }
  }
}

std::unique_ptr<MeterSource> open_meter(const MeterAddress& address, Quantity quantity,
                                        SimulatedMeter::BenchOf bench, MeterSettings settings) {
  if (std::holds_alternative<SimulatedAddress>(address)) {
    return std::make_unique<SimulatedMeter>(std::move(bench), quantity);
  }
  return std::make_unique<ScpiMeterSource>(address, quantity, settings);
}

}  // namespace trimbench
