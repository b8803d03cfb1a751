#include "bench/board_record.h"

#include <chrono>

namespace trimbench {

namespace {

template <typename State>
auto& record_of(State& state, int channel, CalibrationState calibration_state) {
  return state.record[static_cast<std::size_t>(channel) % state.record.size()]
                     [static_cast<std::size_t>(calibration_state) % calibration_state_count];
}

std::optional<SeenReading> seen(const Sighting& stored, const std::uint64_t& at) {
  const Sighting sighting = load(stored);
  if (sighting.seen == 0) {
    return std::nullopt;
  }
  return SeenReading{sighting.reading, sighting.trimmer_position, load(at)};
}

}  // namespace

std::uint64_t wall_clock_milliseconds() {
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_1970).count());
}

bool note_reading(SharedBench& state, MillisecondClock clock) {
  const std::optional<ProgramAsks> asks = program_asks(state);
  if (!asks || !asks->target || !asks->jumper_fits) {
    return false;
  }
  const Sighting now{asks->reading, static_cast<std::int16_t>(asks->trimmer_position), 1, 0};
  StateRecord& record = record_of(state, asks->channel, asks->state);
  const Sighting left = load(record.as_left);
  if (left.seen != 0 && left.reading == now.reading &&
      left.trimmer_position == now.trimmer_position) {
    return false;
  }
  const std::uint64_t at = clock();
  Sighting unseen{};
  // Another process may take the first reading at the same moment; one of them is as found.
  if (shared(record.as_found).compare_exchange_strong(unseen, now, std::memory_order_relaxed)) {
    store(record.found_at, at);
  }
  store(record.as_left, now);
  store(record.left_at, at);
  note_change(state);
  return true;
}

StateHistory state_history(const SharedBench& state, int channel,
                           CalibrationState calibration_state) {
  const StateRecord& record = record_of(state, channel, calibration_state);
  return {seen(record.as_found, record.found_at), seen(record.as_left, record.left_at)};
}

}  // namespace trimbench
