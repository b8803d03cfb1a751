#pragma once

#include <span>
#include <string>

#include "records/session_record.h"

namespace trimbench {

// The history for a person: a heading and one line a session, as the summaries come (newest
// first from the store): when, board, serial, operator, the outcome as left and as found.
std::string history_table(std::span<const SessionSummary> sessions);

// The whole session for scripts. Numbers are texts, exactly as the meter showed them
// ("4.9980"), and times UTC ("2026-01-31T14:05:09.250Z").
std::string session_json(const SessionRecord& session);

// The same as one CSV table (RFC 4180): the first column says what a row holds (session,
// meter, state, sweep) and each row fills the columns of its kind.
std::string session_csv(const SessionRecord& session);

}  // namespace trimbench
