#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "calibration_points/calibration_points.h"
#include "ports/port_map.h"
#include "recording/bench_observation.h"
#include "records/session_record.h"

namespace trimbench {

// What the user tells of a meter's own calibration, which the meter cannot tell.
struct MeterCalibration {
  std::optional<std::chrono::year_month_day> due;
  std::string uncertainty;  // as the user writes it; empty when not given
};

// Everything of a session that the bench does not tell: who calibrates which board, where,
// and by which rule.
struct RecordingPlan {
  std::string serial;
  std::string operator_name;
  std::string bench;  // the bench PC's host name
  DecisionRule rule;
  std::array<MeterCalibration, 2> meters;  // the DVM's, then the DAM's
};

const MeterCalibration& calibration_of(const RecordingPlan& plan, Meter meter);

// What the plan's due dates tell of a session that starts at `at`: "the DVM's calibration was
// due on 2026-01-15", "…, and the DAM's on …", for each date already passed on that day (UTC);
// none when none has.
std::optional<std::string> passed_due_dates(const RecordingPlan& plan, Milliseconds at);

// The meters known when a session starts: both on the simulated bench, none on a real bench
// until each has answered.
using KnownMeters = std::array<std::optional<MeterName>, 2>;  // the DVM, then the DAM
KnownMeters simulated_meters();

// The records' name of a calibration state: "unipolar voltage", "bipolar voltage",
// "current loop".
std::string_view state_label(CalibrationState state);

// The state of a channel as the session plans it: its target and unit from the calibration
// table.
StatePlan state_plan(int channel, CalibrationState state);

MeterIdentity meter_identity(Meter meter, const MeterName& name,
                             const MeterCalibration& calibration);

// A reading in the meter's last digit as the records keep it: 49988 is 4.9988.
Decimal reading_decimal(Digits reading);

Observation observation_of(const BenchObservation& observation);

// Every state of every channel of the board, in channel order, and the meters known.
SessionStart session_start(Board board, const RecordingPlan& plan, Milliseconds started_at,
                           const KnownMeters& meters);

}  // namespace trimbench
