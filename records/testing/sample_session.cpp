/*
 * Supplies constant session data for tests: the start of a session, the changes made to it and a
 * short sweep. Times are offsets from one fixed moment, so the values are the same on every run.
 */
#include "records/testing/sample_session.h"

namespace trimbench::testing {

using namespace std::chrono;

SessionStart sample_start(const std::string& serial) {
  SessionStart start{"M-517", serial, "ann", "bench-1", sample_time, DecisionRule{2}, {}, {}};
  start.meters = {
      {"DVM", "simulated", "DVM", "sim-1", "1.0", year{2026} / 6 / 30, "0.002 % + 1 digit"},
      {"DAM", "simulated", "DAM", "sim-2", "1.0", year{2026} / 1 / 15, ""},
  };
  for (int channel = 0; channel < 2; ++channel) {
    start.states.push_back({channel, "unipolar voltage", {49988, 4}, "V"});
    start.states.push_back({channel, "bipolar voltage", {0, 4}, "V"});
    start.states.push_back({channel, "current loop", {40000, 4}, "mA"});
  }
  return start;
}

std::vector<SampleChange> sample_changes() {
  const Milliseconds t = sample_time;
  // Times never go backwards, within a row or from row to row. Channel 1's unipolar voltage has
  // equal observations, time included, for a state left just as it was found.
  return {
      {0, "unipolar voltage", {{49951, 4}, t + 1000, -120}, {{49988, 4}, t + 9000, 35}},
      {0, "bipolar voltage", {{-41, 4}, t + 10000, 0}, {{1, 4}, t + 15000, -4}},
      {0, "current loop", {{39870, 4}, t + 16000, 12}, {{40003, 4}, t + 20000, 400}},
      {1, "unipolar voltage", {{49990, 4}, t + 21000, 0}, {{49990, 4}, t + 21000, 0}},
      {1, "bipolar voltage", {{73, 4}, t + 22000, 0}, {{-2, 4}, t + 25000, 1}},
  };
}

std::vector<SweepReading> sample_sweep() {
  return {
      {0, 0, {0, 1}, {-6, 4}, "V"},
      {0, 2047, {25, 1}, {24991, 4}, "V"},
      {0, 4095, {50, 1}, {49988, 4}, "V"},
  };
}

}  // namespace trimbench::testing
