#include "meters/meter_source.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "bench/jig.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "meters/testing/hooked_timing.h"
#include "meters/testing/scripted_link.h"

namespace trimbench {
namespace {

TEST(SimulatedMeter, ReadsWhatTheJigRoutesToTheMeterOfTheQuantity) {
  SimulatedBench bench(Board::m517);
  const std::unique_ptr<MeterSource> meter =
      open_meter(SimulatedAddress{}, Quantity::dc_voltage,
                 [&bench]() -> const SharedBench& { return bench.state(); });
  EXPECT_EQ(meter->descriptor(), -1);
  EXPECT_EQ(meter->take()->kind, MeterSample::Kind::nothing_connected);
  testing::write_all(bench, testing::m517_unipolar_step(15, 255));
  std::optional<MeterSample> voltage = meter->take();
  ASSERT_TRUE(voltage);
  EXPECT_EQ(voltage->kind, MeterSample::Kind::reading);
  EXPECT_EQ(voltage->value, read_meter(bench.state(), Meter::dvm).reading);
  EXPECT_EQ(voltage->quantity, Quantity::dc_voltage);
  meter->measure(Quantity::dc_current);
  EXPECT_EQ(meter->take()->kind, MeterSample::Kind::nothing_connected);
  testing::write_all(bench, testing::m517_loop_step(15, 255));
  std::optional<MeterSample> current = meter->take();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->kind, MeterSample::Kind::reading);
  EXPECT_EQ(current->value, read_meter(bench.state(), Meter::dam).reading);
  EXPECT_EQ(current->quantity, Quantity::dc_current);
}

TEST(SimulatedMeter, TellsSeveralOutputsTogether) {
  SimulatedBench bench(Board::m517);
  testing::write_all(bench, {{749, 0}, {672, 255}});
  SimulatedMeter meter([&bench]() -> const SharedBench& { return bench.state(); },
                       Quantity::dc_voltage);
  EXPECT_EQ(meter.take()->kind, MeterSample::Kind::several_connected);
}

using namespace std::chrono_literals;
using testing::ScriptedLink;

// Generous, for sanitized builds; each wait ends as soon as what it waits for has come.
constexpr auto patience = 20s;

bool readable(int descriptor, std::chrono::milliseconds within) {
  pollfd ready{descriptor, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(within.count())) == 1;
}

// A SCPI meter's source, read a thousand times a second from a scripted meter that tells the
// test of every READ? it is asked.
class ScriptedSource {
 public:
  explicit ScriptedSource(Timing& timing = real_timing()) {
    record_->replies = testing::sound_meter_replies("+4.99770000E+00");
    // On the source's thread, the only one that touches the record once the source runs.
    record_->asked = [this](const std::string& query) {
      const std::lock_guard lock(mutex_);
      if (query == "READ?") {
        ++reads_;
        if (next_reply_) {
          record_->replies["READ?"] = *std::exchange(next_reply_, std::nullopt);
        }
      }
      asked_.notify_all();
    };
    source_.emplace(
        TcpAddress{"10.0.0.5", "5025"}, Quantity::dc_voltage,
        MeterSettings{.interval = 1ms, .repeats_that_wake = 3},
        [this](const MeterAddress&, const LinkSettings& settings) {
          ScpiMeter meter(std::make_unique<ScriptedLink>(record_), settings.name);
          ScpiIdentity identity = meter.identify();
          return ConnectedMeter{std::move(meter), std::move(identity)};
        },
        timing);
  }
  ~ScriptedSource() { source_.reset(); }
  ScriptedSource(const ScriptedSource&) = delete;
  ScriptedSource& operator=(const ScriptedSource&) = delete;

  ScpiMeterSource& source() { return *source_; }
  // The next sample, once the descriptor tells of it.
  std::optional<MeterSample> next() {
    if (!readable(source_->descriptor(), patience)) {
      return std::nullopt;
    }
    return source_->take();
  }
  // Once the meter has been asked for readings past the next one: the source has had a sample
  // more since, and has told of it or not.
  bool another_sample_given() { return asked_for(2); }
  // Once the meter has been asked for as many readings more.
  bool asked_for(int readings) {
    std::unique_lock lock(mutex_);
    const int after = reads_ + readings - 1;
    return asked_.wait_for(lock, patience, [&] { return reads_ > after; });
  }
  // What READ? answers from the next time it is asked.
  void read(const std::string& reply) {
    const std::lock_guard lock(mutex_);
    next_reply_ = reply;
  }

 private:
  std::mutex mutex_;
  std::condition_variable asked_;
  int reads_ = 0;
  std::optional<std::string> next_reply_;
  std::shared_ptr<ScriptedLink::Record> record_ = std::make_shared<ScriptedLink::Record>();
  std::optional<ScpiMeterSource> source_;
};

// A source that slept for nothing between its readings would look at the clock without end.
TEST(ScpiMeterSource, SleepsUntilEachReadingIsDue) {
  testing::HookedTiming timing;
  ScriptedSource meter(timing);
  ASSERT_TRUE(meter.asked_for(10));
  EXPECT_LT(timing.looks(), 100) << "ten readings a millisecond apart";
}

TEST(ScpiMeterSource, ARepeatedReadingWakesTheReaderOnlyUntilItHasTakenItThreeTimesInARow) {
  ScriptedSource meter;
  for (int taken = 0; taken < 3; ++taken) {
    const std::optional<MeterSample> sample = meter.next();
    ASSERT_TRUE(sample) << "reading " << taken;
    EXPECT_EQ(sample->value, 4.9977);
  }
  ASSERT_TRUE(meter.another_sample_given());
  EXPECT_FALSE(readable(meter.source().descriptor(), 0ms)) << "a fourth in a row is no news";
  meter.source().count_again();
  for (int taken = 0; taken < 3; ++taken) {
    const std::optional<MeterSample> sample = meter.next();
    ASSERT_TRUE(sample) << "counted afresh, reading " << taken;
    EXPECT_EQ(sample->value, 4.9977);
  }
  ASSERT_TRUE(meter.another_sample_given());
  EXPECT_FALSE(readable(meter.source().descriptor(), 0ms));
  meter.read("+4.99780000E+00");
  const std::optional<MeterSample> moved = meter.next();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->value, 4.9978);
}

}  // namespace
}  // namespace trimbench
