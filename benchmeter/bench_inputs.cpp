/*
 * Reads the meters of a simulated bench from its file. Before each reading it looks for something
 * wrong with the file and, if need be, opens it again, then reads from whichever bench is open.
 */
#include "benchmeter/bench_inputs.h"

#include <string>
#include <utility>

#include "bench/jig.h"
#include "text/failure.h"

namespace trimbench {

namespace {

constexpr auto check_interval = std::chrono::seconds(1);

BenchFile open_bench(Board board, const BenchPlace& place) {
  return BenchFile::open(board, place, BenchUse::view, "benchmeter");
}

}  // namespace

BenchInputs::BenchInputs(Board board, BenchPlace place, std::FILE* notices)
    : board_(board),
      place_(std::move(place)),
      notices_(notices),
      bench_(open_bench(board_, place_)) {
  if (bench_->notice()) {
    std::fprintf(notices_, "benchmeter: %s\n", bench_->notice()->c_str());
  }
}

MeterInput BenchInputs::input(Quantity quantity) {
  keep_shared(Clock::now());
  const MeterReading reading =
      read_meter(bench_->state(), quantity == Quantity::dc_current ? Meter::dam : Meter::dvm);
  return {reading.status, reading.reading};
}

void BenchInputs::keep_shared(Clock::time_point now) {
  // The record is looked at on each call, the file itself at most once a second.
  std::optional<std::string> found = bench_->record_fault();
  if (!found && now >= next_check_) {
    next_check_ = now + check_interval;
    found = bench_->file_fault();
  }
  // This limit holds back the notices as well as the attempts.
  if (!found || now < next_reopen_) {
    return;
  }
  next_reopen_ = now + check_interval;
  try {
    // The new bench is opened before the old one is let go, so when opening throws, the old one
    // stays in use.
    bench_.emplace(open_bench(board_, place_));
    std::fprintf(notices_, "benchmeter: the bench file %s; opened afresh\n", found->c_str());
  } catch (const Failure& error) {
    std::fprintf(notices_, "benchmeter: the bench file %s; %s\n", found->c_str(), error.what());
  }
}

}  // namespace trimbench
