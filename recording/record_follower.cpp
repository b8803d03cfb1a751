#include "recording/record_follower.h"

#include <algorithm>
#include <cstddef>

#include "bench/board_model.h"
#include "bench/program_asks.h"

namespace trimbench {

namespace {

// Of the two programs only m517trim sweeps; M-539's set point writes other codes too, and is
// no sweep.
bool program_sweeps(Board board) {
  return board == Board::m517;
}

// The meter that took a reading: on a real board the SCPI meter as the record names it,
// "MAKER,MODEL,SERIAL,FIRMWARE" from its *IDN? answer; the simulated bench's own otherwise.
MeterName meter_of(const SeenReading& seen) {
  if (seen.meter.empty()) {
    return simulated_meter_name();
  }
  MeterName name;
  std::size_t start = 0;
  for (std::string* field : {&name.maker, &name.model, &name.serial, &name.firmware}) {
    const std::size_t end = std::min(seen.meter.find(',', start), seen.meter.size());
    *field = seen.meter.substr(std::min(start, end), end - std::min(start, end));
    start = end + 1;
  }
  return name;
}

// A reading the bench keeps no time of is recorded at the moment it is seen. A real board's has
// no trimmer position: its trimmers are turned by hand.
BenchObservation observation_of(int channel, CalibrationState state, const SeenReading& seen,
                                std::uint64_t now, bool real) {
  return {channel,
          state,
          seen.reading,
          seen.at.value_or(now),
          real ? std::nullopt : std::optional(seen.trimmer_position),
          meter_of(seen)};
}

// As found is stamped again when the clock goes back, and is still the reading found.
bool same_finding(const SeenReading& taken, const SeenReading& seen) {
  return taken.reading == seen.reading && taken.trimmer_position == seen.trimmer_position &&
         (taken.at == seen.at || seen.restamped);
}

// What the code gives with no error of the board's, on the reference it is read on.
std::optional<Digits> ideal_reading(Board board, const ProgramAsks& asks) {
  const PossibleReadings possible = possible_readings(board, asks.state, asks.code);
  for (std::size_t i = 0; i < possible.count; ++i) {
    const PossibleReading& each = possible.readings[i];
    if (each.reference == 0 || each.reference == asks.reference) {
      return each.reading;
    }
  }
  return std::nullopt;
}

}  // namespace

bool RecordFollower::follow(const SharedBench& state, SessionRecording& recording,
                            std::uint64_t now) {
  const int channels = traits_of(state.header.board).channels;
  const bool real = load(state.header.kind) == BenchKind::real_board;
  std::array<std::array<std::optional<StateHistory>, calibration_state_count>, most_channels>
      seen{};
  for (int channel = 0; channel < channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      const auto c = static_cast<std::size_t>(channel);
      const auto s = static_cast<std::size_t>(calibration);
      const StateHistory history = state_history(state, channel, calibration);
      // Read while a reading and its time were being written: the next pass takes it.
      if (history != state_history(state, channel, calibration)) {
        continue;
      }
      // As found is written first, then its time, then as left: as found without as left may
      // still carry the time of the record before it.
      if (history.as_found && !history.as_left) {
        continue;
      }
      // As found changes only when the record starts afresh.
      const std::optional<SeenReading>& found = taken_[c][s].as_found;
      if (found && (!history.as_found || !same_finding(*found, *history.as_found))) {
        return false;
      }
      seen[c][s] = history;
    }
  }
  for (int channel = 0; channel < channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      const auto c = static_cast<std::size_t>(channel);
      const auto s = static_cast<std::size_t>(calibration);
      if (!seen[c][s]) {
        continue;
      }
      StateHistory& taken = taken_[c][s];
      const StateHistory& history = *seen[c][s];
      if (history.as_found && !taken.as_found) {
        recording.as_found(observation_of(channel, calibration, *history.as_found, now, real));
      }
      if (history.as_left && history.as_left != taken.as_left) {
        recording.as_left(observation_of(channel, calibration, *history.as_left, now, real));
      }
      taken = history;
    }
  }
  follow_sweep(state, recording);
  return true;
}

std::optional<std::uint64_t> first_reading_time(const SharedBench& state) {
  std::optional<std::uint64_t> first;
  for (int channel = 0; channel < traits_of(state.header.board).channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      const std::optional<SeenReading> found = state_history(state, channel, calibration).as_found;
      if (found && found->at && (!first || *found->at < *first)) {
        first = found->at;
      }
    }
  }
  return first;
}

void RecordFollower::follow_sweep(const SharedBench& state, SessionRecording& recording) {
  const Board board = state.header.board;
  const std::optional<ProgramAsks> asks = program_asks(state);
  // A real board's file holds no readings but the settled ones of its calibration points.
  if (!program_sweeps(board) || load(state.header.kind) == BenchKind::real_board) {
    return;
  }
  if (!asks || asks->meter != Meter::dvm || !asks->jumper_fits) {
    sweeping_.reset();
    return;
  }
  const std::pair<int, CalibrationState> routed{asks->channel, asks->state};
  // The sweep's last step of a unipolar channel is the calibration code: it counts straight
  // after the step before it.
  const bool calibration = asks->code == calibration_code(board, asks->state);
  if (calibration && sweeping_ != routed) {
    return;
  }
  sweeping_ = calibration ? std::nullopt : std::optional(routed);
  const std::optional<Digits> ideal = ideal_reading(board, *asks);
  if (!ideal) {
    return;
  }
  const auto [taken, added] = swept_.try_emplace({asks->channel, asks->code}, asks->reading);
  if (!added && taken->second == asks->reading) {
    return;
  }
  taken->second = asks->reading;
  recording.sweep(
      SweepStep{asks->channel, asks->code, *ideal, asks->reading, simulated_meter_name()});
}

}  // namespace trimbench
