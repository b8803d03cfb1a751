#pragma once

#include <array>
#include <map>
#include <optional>
#include <utility>

#include "bench/board_record.h"
#include "bench/shared_bench.h"
#include "recording/session_recording.h"

namespace trimbench {

// Follows the simulated bench's record of its board for a session: hands the recording each
// as-found and as-left reading as the record takes it, and each step of the voltage sweep as
// the routing shows it with the DVM on it. The first pass hands over all the record holds.
class RecordFollower {
 public:
  // False once the record has started afresh (the board set back as found, or a bench made
  // anew): what it holds is another board's, and the session must end. Nothing is handed over
  // then.
  // A reading that the bench keeps no time of is handed over at `now`, milliseconds since 1970.
  bool follow(const SharedBench& state, SessionRecording& recording, std::uint64_t now);

 private:
  void follow_sweep(const SharedBench& state, SessionRecording& recording);

  std::array<std::array<StateHistory, calibration_state_count>, most_channels> taken_{};
  std::map<std::pair<int, std::uint16_t>, Digits> swept_;  // by channel and code
  // The channel and state of the sweep step seen last, while the sweep may still be on it.
  std::optional<std::pair<int, CalibrationState>> sweeping_;
};

// The time of the record's first reading, as found in whichever state was found first, of those
// the bench keeps a time of.
std::optional<std::uint64_t> first_reading_time(const SharedBench& state);

}  // namespace trimbench
