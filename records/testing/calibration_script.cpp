/*
 * Produces a fixed calibration session for a given number of states, and measures how far a stored
 * session has got through it. The checker builds its expected changes with the same function that
 * gives the writer its changes, so the writer's number and the session's own state count are all
 * it needs.
 */
#include "records/testing/calibration_script.h"

namespace trimbench::testing {

namespace {

constexpr const char* state_names[] = {"unipolar voltage", "bipolar voltage", "current loop"};

}  // namespace

SessionStart scripted_start(const std::string& serial, int states) {
  SessionStart start{"M-539", serial, "tester", "bench-1", 1'769'868'309'250, {}, {}, {}};
  start.meters.push_back({"DVM", "simulated", "simulated", "0", "0", std::nullopt, ""});
  for (int i = 0; i < states; ++i) {
    start.states.push_back({i / 3, state_names[i % 3], {49988, 4}, i % 3 == 2 ? "mA" : "V"});
  }
  return start;
}

std::vector<ScriptedChange> scripted_changes(int writer, int states) {
  std::vector<ScriptedChange> changes;
  for (int i = 0; i < states; ++i) {
    for (const bool as_found : {true, false}) {
      // The index runs over the whole script, so state i has 2i as found and 2i + 1 as left. For
      // writer 2, state 3 as left has index 7 and the reading 20007.
      const auto index = static_cast<std::int64_t>(changes.size());
      changes.push_back({i / 3,
                         state_names[i % 3],
                         as_found,
                         {{writer * 10'000 + index, 4},
                          1'769'868'309'250 + index,
                          static_cast<std::int32_t>(index)}});
    }
  }
  return changes;
}

int changes_held(const SessionRecord& session, int writer) {
  const std::vector<ScriptedChange> changes =
      scripted_changes(writer, static_cast<int>(session.states.size()));
  int held = 0;
  bool gap = false;
  for (const ScriptedChange& change : changes) {
    // Turns channel and name back into the position that scripted_start gave the state: channel 1
    // with "current loop" is 1 * 3 + 2 = 5.
    const StateResult& state = session.states[static_cast<std::size_t>(change.channel * 3) +
                                              (change.state == state_names[0]   ? 0
                                               : change.state == state_names[1] ? 1
                                                                                : 2)];
    const std::optional<Observation>& seen = change.as_found ? state.as_found : state.as_left;
    // Observations may be absent only at the tail. With changes 0 to 2 held and no others the
    // result is 3, but if change 4 were there without change 3 it would be -1.
    if (!seen) {
      gap = true;
      continue;
    }
    if (gap || *seen != change.observation) {
      return -1;
    }
    ++held;
  }
  return held;
}

}  // namespace trimbench::testing
