#pragma once

#include "records/session_record.h"

namespace trimbench::testing {

// 2026-01-31T14:05:09.250Z
inline constexpr Milliseconds sample_time = 1'769'868'309'250;

// An M-517 session of two channels in three states each, with both meters, the DAM's
// calibration already due.
SessionStart sample_start(const std::string& serial = "517-0042");

// The sample as a store gives it back once every state but channel 1's current loop has been
// found and left, with a sweep of three steps on channel 0.
struct SampleChange {
  int channel;
  const char* state;
  Observation found;
  Observation left;
};
std::vector<SampleChange> sample_changes();
std::vector<SweepReading> sample_sweep();

}  // namespace trimbench::testing
