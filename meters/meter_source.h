#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/shared_bench.h"
#include "meters/meter_session.h"
#include "meters/sample_news.h"
#include "ports/descriptor.h"

namespace trimbench {

// A bench meter as a view reads it, whatever its kind. Nothing here waits on the meter: a view
// takes what has come, and sleeps on the descriptor beside its keys.
class MeterSource {
 public:
  virtual ~MeterSource() = default;
  // The newest sample that has come since the last take, if any.
  virtual std::optional<MeterSample> take() = 0;
  // Readable once a sample has come to take; -1 for a source that has one whenever asked.
  virtual int descriptor() const = 0;
  // The quantity to measure from now on.
  virtual void measure(Quantity quantity) = 0;
  // The reader counts its readings in a row afresh, so a sample that repeats the last one it
  // took is news to it again.
  virtual void count_again() = 0;
};

// The simulated bench's meter, read from the bench as it stands when taken: its voltmeter's
// input for DC voltage, its current meter's for DC current.
class SimulatedMeter : public MeterSource {
 public:
  // The bench to read, asked on every take, since a view may open its bench afresh.
  using BenchOf = std::function<const SharedBench&()>;
  SimulatedMeter(BenchOf bench, Quantity quantity);

  std::optional<MeterSample> take() override;
  int descriptor() const override { return -1; }
  void measure(Quantity quantity) override { quantity_ = quantity; }
  // Every take reads the bench afresh.
  void count_again() override {}

 private:
  BenchOf bench_;
  Quantity quantity_;
};

// A SCPI meter, spoken to on a thread of its own as MeterSession leads it. Only the newest
// sample waits to be taken, and only news makes the descriptor readable: see SampleNews. Throws a
// Failure when its descriptor cannot be had, and std::system_error when its thread cannot. Ending
// cuts a wait on a TCP or serial meter short; a USBTMC read runs to its limit.
class ScpiMeterSource : public MeterSource {
 public:
  ScpiMeterSource(MeterAddress address, Quantity quantity, MeterSettings settings = {},
                  MeterSession::Connect connect = connect_meter, Timing& timing = real_timing());
  ~ScpiMeterSource() override;
  ScpiMeterSource(const ScpiMeterSource&) = delete;
  ScpiMeterSource& operator=(const ScpiMeterSource&) = delete;

  std::optional<MeterSample> take() override;
  int descriptor() const override { return news_.get(); }
  void measure(Quantity quantity) override;
  void count_again() override;

 private:
  void run();

  Descriptor news_;
  Descriptor stop_;
  MeterSession session_;
  std::mutex mutex_;
  std::condition_variable asked_;
  std::optional<MeterSample> newest_;
  SampleNews news_of_;
  Quantity wanted_;
  bool ending_ = false;
  std::thread thread_;
};

// The meter at the address: the simulated one for sim, otherwise a SCPI meter.
std::unique_ptr<MeterSource> open_meter(const MeterAddress& address, Quantity quantity,
                                        SimulatedMeter::BenchOf bench, MeterSettings settings = {});

}  // namespace trimbench
