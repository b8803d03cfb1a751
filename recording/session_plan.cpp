/*
 * Turns what the user tells of a session and what the bench knows into the values the records
 * keep. session_start builds the opening entry, drawing on state_plan for each state of each
 * channel and on meter_identity for each known meter. Targets and later readings both go through
 * reading_decimal, so they share one scale and can be compared directly. Pairs of meters keep one
 * order, the DVM before the DAM, which index_of fixes.
 */
#include "recording/session_plan.h"

#include <cstddef>

#include "bench/board_model.h"

namespace trimbench {

namespace {

// Whatever is not the DAM gets 0, so the index stays within the two places of
// RecordingPlan::meters and KnownMeters.
std::size_t index_of(Meter meter) {
  return meter == Meter::dam ? 1 : 0;
}

}  // namespace

const MeterCalibration& calibration_of(const RecordingPlan& plan, Meter meter) {
  return plan.meters[index_of(meter)];
}

MeterName simulated_meter_name() {
  return {"simulated", "simulated", "simulated", "simulated"};
}

std::optional<std::string> passed_due_dates(const RecordingPlan& plan, Milliseconds at) {
  std::optional<std::string> told;
  for (const Meter meter : {Meter::dvm, Meter::dam}) {
    const MeterCalibration& calibration = calibration_of(plan, meter);
    // Only the due date counts here, so the name is left empty. A meter without a date has to be
    // skipped at this point, since the date is dereferenced below.
    if (!due_passed(meter_identity(meter, {}, calibration), at)) {
      continue;
    }
    const std::string date = date_text(*calibration.due);
    const std::string name(meter_name(meter));
    // The DAM's date takes the short form only when the DVM's has already opened the sentence;
    // alone, it opens the sentence itself.
    told = told ? *told + ", and the " + name + "'s on " + date
                : "the " + name + "'s calibration was due on " + date;
  }
  return told;
}

KnownMeters simulated_meters() {
  return {simulated_meter_name(), simulated_meter_name()};
}

std::string_view state_label(CalibrationState state) {
  switch (state) {
    case CalibrationState::unipolar_voltage:
      return "unipolar voltage";
    case CalibrationState::bipolar_voltage:
      return "bipolar voltage";
    case CalibrationState::current_loop:
      return "current loop";
  }
  // A value that matches no case gets an empty label.
  return {};
}

Decimal reading_decimal(Digits reading) {
  return {reading, digits_decimals};
}

StatePlan state_plan(int channel, CalibrationState state) {
  const CalibrationPoint& point = calibration_point(state);
  return {channel, std::string(state_label(state)), reading_decimal(point.target),
          std::string(unit_name(unit_of(point.meter)))};
}

MeterIdentity meter_identity(Meter meter, const MeterName& name,
                             const MeterCalibration& calibration) {
  return {std::string(meter_name(meter)),
          name.maker,
          name.model,
          name.serial,
          name.firmware,
          calibration.due,
          calibration.uncertainty};
}

Observation observation_of(const BenchObservation& observation) {
  return {reading_decimal(observation.reading), static_cast<Milliseconds>(observation.at),
          observation.trimmer_position};
}

SessionStart session_start(Board board, const RecordingPlan& plan, Milliseconds started_at,
                           const KnownMeters& meters) {
  SessionStart start{std::string(traits_of(board).name),
                     plan.serial,
                     plan.operator_name,
                     plan.bench,
                     started_at,
                     plan.rule,
                     {},
                     {}};
  for (const Meter meter : {Meter::dvm, Meter::dam}) {
    // A meter not yet known is left out, not entered blank, so a place in start.meters does not
    // tell which meter it holds; the role does.
    if (const std::optional<MeterName>& name = meters[index_of(meter)]) {
      start.meters.push_back(meter_identity(meter, *name, calibration_of(plan, meter)));
    }
  }
  // Channel outside, state inside: with three states to a channel, channel 7's current loop is
  // entry 7 * 3 + 2 = 23.
  for (int channel = 0; channel < traits_of(board).channels; ++channel) {
    for (const CalibrationState state : calibration_states) {
      start.states.push_back(state_plan(channel, state));
    }
  }
  return start;
}

}  // namespace trimbench
