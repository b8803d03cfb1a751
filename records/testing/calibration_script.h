#pragma once

#include <string>
#include <vector>

#include "records/record_store.h"

namespace trimbench::testing {

// The session that the tests' writer records, change by change: each state's as found, then
// its as left, with readings that tell the writer, the session and the change apart.
SessionStart scripted_start(const std::string& serial, int states);

struct ScriptedChange {
  int channel;
  std::string state;
  bool as_found;
  Observation observation;
};
std::vector<ScriptedChange> scripted_changes(int writer, int states);

// How many of the changes, from the first on, a session of the store holds: every one it holds
// must come in order and hold exactly what was written, or it is -1.
int changes_held(const SessionRecord& session, int writer);

}  // namespace trimbench::testing
