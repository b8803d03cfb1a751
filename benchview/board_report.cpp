#include "benchview/board_report.h"

#include <cstdio>
#include <cstdlib>

#include "bench/board_model.h"
#include "bench/board_record.h"
#include "bench/program_asks.h"

namespace trimbench {

namespace {

// Channel, state, trimmer, target, as found, as left (each a reading and its trimmer), on target.
constexpr const char* row_format = "%2s  %-12s  %-7s  %-10s  %-17s  %-17s  %s\n";

std::string seen_text(CalibrationState calibration, const std::optional<SeenReading>& seen) {
  char text[40];
  if (!seen) {
    std::snprintf(text, sizeof text, "%-10s %6s", "-", "");
  } else {
    std::snprintf(text, sizeof text, "%-10s %+6d", reading_text(calibration, seen->reading).c_str(),
                  seen->trimmer_position);
  }
  return text;
}

std::string verdict(const StateStatus& status) {
  if (status.on_target()) {
    return "yes";
  }
  const std::string turn = std::to_string(std::abs(status.fine_steps)) + " fine steps " +
                           (status.fine_steps > 0 ? "up" : "down");
  return status.reachable ? "no, " + turn : "no, beyond the travel";
}

template <typename Each>
void for_each_state(const SharedBench& state, Each each) {
  for (int channel = 0; channel < traits_of(state.header.board).channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      each(channel, calibration);
    }
  }
}

}  // namespace

bool board_on_target(const SharedBench& state) {
  bool on_target = true;
  for_each_state(state, [&](int channel, CalibrationState calibration) {
    on_target = on_target && state_status(state, channel, calibration).on_target();
  });
  return on_target;
}

std::string board_report(const SharedBench& state) {
  int states = 0;
  int on_target = 0;
  std::string rows;
  for_each_state(state, [&](int channel, CalibrationState calibration) {
    const StateStatus status = state_status(state, channel, calibration);
    const StateHistory history = state_history(state, channel, calibration);
    ++states;
    on_target += status.on_target() ? 1 : 0;
    char row[160];
    std::snprintf(row, sizeof row, row_format, std::to_string(channel).c_str(),
                  std::string(calibration_state_name(calibration)).c_str(),
                  trimmer_name(channel, calibration_point(calibration).trimmer).c_str(),
                  target_text(calibration).c_str(),
                  seen_text(calibration, history.as_found).c_str(),
                  seen_text(calibration, history.as_left).c_str(), verdict(status).c_str());
    rows += row;
  });
  char heading[160];
  std::snprintf(heading, sizeof heading, row_format, "CH", "STATE", "TRIMMER", "TARGET", "AS FOUND",
                "AS LEFT", "ON TARGET");
  return std::string(traits_of(state.header.board).name) + ": " + std::to_string(on_target) +
         " of " + std::to_string(states) + " states on target\n" + heading + rows;
}

}  // namespace trimbench
