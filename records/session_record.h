#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/decimal.h"
#include "records/decision_rule.h"

namespace trimbench {

// One calibration of one board, as the record store keeps it. The caller knows the board and
// its calibration states; the store keeps what it is given and judges each state by the rule.

using Milliseconds = std::int64_t;  // since 1970, UTC
using SessionId = std::int64_t;

// A bench meter: what it says of itself (*IDN? on a real meter, "simulated" on the simulated
// bench), and what the user says of its calibration, which the meter cannot tell.
struct MeterIdentity {
  std::string role;  // "DVM", "DAM"
  std::string maker;
  std::string model;
  std::string serial;
  std::string firmware;
  std::optional<std::chrono::year_month_day> due;
  std::string uncertainty;  // as the user writes it; empty when not given

  friend bool operator==(const MeterIdentity&, const MeterIdentity&) = default;
};

// Whether the meter's calibration was already due on the day that started at `at` (UTC).
bool due_passed(const MeterIdentity& meter, Milliseconds at);

// A calibration state of one channel, as the caller's table has it.
struct StatePlan {
  int channel = 0;
  std::string state;  // "unipolar voltage"
  Decimal target;
  std::string unit;  // "V", "mA"

  friend bool operator==(const StatePlan&, const StatePlan&) = default;
};

// A state's reading as its meter showed it, when, and where its trimmer stood where that is
// known (the simulated bench).
struct Observation {
  Decimal reading;
  Milliseconds at = 0;
  std::optional<std::int32_t> trimmer_position;

  friend bool operator==(const Observation&, const Observation&) = default;
};

struct StateResult {
  StatePlan plan;
  Decimal tolerance;
  std::optional<Observation> as_found;
  std::optional<Observation> as_left;

  Outcome outcome() const;  // of as left
  Outcome as_found_outcome() const;
  friend bool operator==(const StateResult&, const StateResult&) = default;
};

// One step of the voltage sweep with the meter routed: the code written, the voltage it stands
// for on the ideal line, and what the meter read.
struct SweepReading {
  int channel = 0;
  int code = 0;
  Decimal nominal;
  Decimal reading;
  std::string unit;

  friend bool operator==(const SweepReading&, const SweepReading&) = default;
};

// What a session starts with.
struct SessionStart {
  std::string board;  // "M-517"
  std::string serial;
  std::string operator_name;
  std::string bench;  // the bench PC's host name
  Milliseconds started_at = 0;
  DecisionRule rule;
  std::vector<MeterIdentity> meters;
  std::vector<StatePlan> states;
};

struct SessionRecord {
  SessionId id = 0;
  std::string key;  // unique across every store: the session's own name
  std::string board;
  std::string serial;
  std::string operator_name;
  std::string bench;
  Milliseconds started_at = 0;
  std::optional<Milliseconds> ended_at;
  DecisionRule rule;
  std::string rule_text;  // as it was written when the session began
  std::vector<MeterIdentity> meters;
  std::vector<StateResult> states;  // in the order the session began with
  std::vector<SweepReading> sweep;  // by channel, then by code

  bool complete() const;  // every state has an as-left reading
};

// Counts of a session's states, for the history.
struct OutcomeCounts {
  int states = 0;
  int out_of_tolerance = 0;
  int not_done = 0;

  // "all in tolerance", "2 out of tolerance", "incomplete", "incomplete, 1 out of tolerance"
  std::string text() const;
  void append_text(std::string& to) const;
  friend bool operator==(const OutcomeCounts&, const OutcomeCounts&) = default;
};

OutcomeCounts as_left_counts(const SessionRecord& session);
OutcomeCounts as_found_counts(const SessionRecord& session);

// A line of the history: only what it shows.
struct SessionSummary {
  SessionId id = 0;
  Milliseconds started_at = 0;
  std::string board;
  std::string serial;
  std::string operator_name;
  OutcomeCounts as_left;
  OutcomeCounts as_found;

  friend bool operator==(const SessionSummary&, const SessionSummary&) = default;
};

// The most characters each text may hold; longer ones are refused, never cut.
inline constexpr std::size_t most_serial_characters = 64;
inline constexpr std::size_t most_name_characters = 128;  // every other text

// Why a text cannot be kept: longer than `most` characters, not UTF-8, or holding a NUL. The
// text names it: "the serial number has 10000 characters; at most 64 are kept".
std::optional<std::string> text_refusal(std::string_view what, std::string_view text,
                                        std::size_t most);
// The first reason the session cannot be kept as given, as one line.
std::optional<std::string> start_refusal(const SessionStart& start);
std::optional<std::string> meter_refusal(const MeterIdentity& meter);
std::optional<std::string> observation_refusal(const Observation& observation);
std::optional<std::string> sweep_refusal(const SweepReading& reading);

// A text as one line for a person: each control character as a visible escape (\n, \t, \x1b),
// the rest as it is.
std::string printable_line(std::string_view text);
// Whether printable_line gives the text back as it is.
bool printable_as_is(std::string_view text);

// "2026-01-31 14:05 UTC"
std::string utc_minute_text(Milliseconds at);
void append_utc_minute(std::string& to, Milliseconds at);
// "2026-01-31T14:05:09.250Z"
std::string utc_instant_text(Milliseconds at);
// "2026-01-31"
std::string date_text(std::chrono::year_month_day date);
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);

}  // namespace trimbench
