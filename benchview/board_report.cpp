/*
 * Turns the shared record of a board into text for a person, and into a single yes or no on
 * whether the whole board is on target. Both public functions first look at the kind of bench. A
 * real board is judged by the reading its meter last left, a simulated one by its present status
 * together with what the program asks for now. They share one walk over channels and states, so
 * the table and the yes or no cover the same set. The reports gather their rows while counting,
 * because the first line holds totals known only after the walk.
 */
#include "benchview/board_report.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bench/board_model.h"
#include "bench/board_record.h"
#include "bench/program_asks.h"

namespace trimbench {

namespace {

// Channel, state, trimmer, target, as found, as left (each a reading, its trimmer and its time),
// on target.
constexpr const char* row_format = "%2s  %-12s  %-7s  %-10s  %-44s  %-44s  %s\n";
// Must stay the same sign that the note below begins with, since the note is the mark's only
// explanation in the report.
constexpr const char* restamped_mark = "*";
constexpr const char* restamped_note =
    "* as found, stamped again with as left's time: the clock went back\n";

// Fills one as found or as left cell. The parts add up to 10 + 1 + 6 + 2 + 24 + 1 = 44 characters
// with the mark, the width row_format gives the cell, so a change to one needs a change to the
// other.
std::string seen_text(CalibrationState calibration, const std::optional<SeenReading>& seen) {
  char text[80];
  if (!seen) {
    std::snprintf(text, sizeof text, "%s", "-");
  } else {
    // The time can be missing in two ways, not recorded or without a text from utc_text; both end
    // as "no time".
    const std::optional<std::string> at = seen->at ? utc_text(*seen->at) : std::nullopt;
    std::snprintf(text, sizeof text, "%-10s %+6d  %-24s%s",
                  reading_text(calibration, seen->reading).c_str(), seen->trimmer_position,
                  at.value_or("no time").c_str(), seen->restamped ? restamped_mark : "");
  }
  return text;
}

// Whether the state is on target, and if not why, or which way and how far its trimmer turns.
// The state that the program asks for now counts only with the jumper it needs.
struct Verdict {
  bool on_target;
  std::string text;
};

Verdict verdict(const SharedBench& state, const std::optional<ProgramAsks>& asks, int channel,
                CalibrationState calibration) {
  // Asked before the status, so a wrong jumper makes this state off target whatever its trimmer's
  // status says. Other states skip this test.
  if (asks && asks->channel == channel && asks->state == calibration && asks->target &&
      !asks->jumper_fits) {
    return {false, "no, move the jumper first"};
  }
  const StateStatus status = state_status(state, channel, calibration);
  if (status.on_target()) {
    return {true, "yes"};
  }
  // Comes before the count of steps, so that no number of turns is given for a target the trimmer
  // cannot get to.
  if (!status.reachable) {
    return {false, "no, out of the trimmer's reach"};
  }
  // The sign becomes the direction: -12 reads "no, 12 fine steps down".
  return {false, "no, " + std::to_string(std::abs(status.fine_steps)) + " fine steps " +
                     (status.fine_steps > 0 ? "up" : "down")};
}

// Goes channel by channel, through calibration_states within each, which sets the order of the
// rows. The callbacks capture by reference, so their counts and texts build up in the caller.
template <typename Each>
void for_each_state(const SharedBench& state, Each each) {
  for (int channel = 0; channel < traits_of(state.header.board).channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      each(channel, calibration);
    }
  }
}

}  // namespace

namespace {

// A real board's state is on target as its meter last left it.
bool left_on_target(const SharedBench& state, int channel, CalibrationState calibration) {
  const std::optional<SeenReading> left = state_history(state, channel, calibration).as_left;
  // A state not yet read counts as off target, and there is no tolerance: one digit away is off.
  return left && left->reading == calibration_point(calibration).target;
}

std::string real_verdict(CalibrationState calibration, const std::optional<SeenReading>& left) {
  if (!left) {
    return "not read";
  }
  // With a target of 49988, a reading left at 49977 gives -11, so "no, 11 digits low". Zero here
  // must go on meaning the same as left_on_target, which does the counting.
  const Digits off = left->reading - calibration_point(calibration).target;
  if (off == 0) {
    return "yes";
  }
  return "no, " + std::to_string(std::abs(off)) + (off < 0 ? " digits low" : " digits high");
}

std::string when_and_by(const char* what, const SeenReading& seen) {
  return std::string(what) + " " +
         (seen.at ? utc_text(*seen.at) : std::nullopt).value_or("at no known time") + " by " +
         seen.meter;
}

// A real board's record: the readings of its real meters, each state judged as left, and below
// the table who took each reading and when.
std::string real_board_report(const SharedBench& state) {
  // The columns before the verdict take 63 characters, so the row buffer of 160 leaves ample room
  // for it.
  constexpr const char* real_format = "%2s  %-12s  %-7s  %-10s  %-10s  %-10s  %s\n";
  int states = 0;
  int on_target = 0;
  std::string rows;
  std::string takers;
  for_each_state(state, [&](int channel, CalibrationState calibration) {
    const StateHistory history = state_history(state, channel, calibration);
    ++states;
    on_target += left_on_target(state, channel, calibration) ? 1 : 0;
    const auto reading = [&](const std::optional<SeenReading>& seen) {
      return seen ? reading_text(calibration, seen->reading) : std::string("-");
    };
    char row[160];
    // The temporary strings behind these c_str() calls live until the end of this statement, long
    // enough for snprintf to copy them.
    std::snprintf(row, sizeof row, real_format, std::to_string(channel).c_str(),
                  std::string(calibration_state_name(calibration)).c_str(),
                  trimmer_name(channel, calibration_point(calibration).trimmer).c_str(),
                  target_text(calibration).c_str(), reading(history.as_found).c_str(),
                  reading(history.as_left).c_str(),
                  real_verdict(calibration, history.as_left).c_str());
    rows += row;
    if (history.as_found && history.as_left) {
      takers += std::to_string(channel) + " " + std::string(calibration_state_name(calibration)) +
                ": " + when_and_by("as found", *history.as_found) + "; " +
                when_and_by("as left", *history.as_left) + "\n";
    }
  });
  char heading[160];
  std::snprintf(heading, sizeof heading, real_format, "CH", "STATE", "TRIMMER", "TARGET",
                "AS FOUND", "AS LEFT", "ON TARGET AS LEFT");
  return "the real " + std::string(traits_of(state.header.board).name) +
         " board: " + std::to_string(on_target) + " of " + std::to_string(states) +
         " states on target as left\n" + heading + rows +
         (takers.empty() ? "" : "\nEach reading's time (UTC) and meter:\n" + takers);
}

}  // namespace

bool board_on_target(const SharedBench& state) {
  const bool real = load(state.header.kind) == BenchKind::real_board;
  // Taken once before the walk, so that every state is judged against the same request.
  const std::optional<ProgramAsks> asks = program_asks(state);
  bool on_target = true;
  for_each_state(state, [&](int channel, CalibrationState calibration) {
    // Once one state is off target, the && skips the judging of the rest, though the walk itself
    // goes on.
    on_target = on_target && (real ? left_on_target(state, channel, calibration)
                                   : verdict(state, asks, channel, calibration).on_target);
  });
  return on_target;
}

std::string board_report(const SharedBench& state) {
  if (load(state.header.kind) == BenchKind::real_board) {
    return real_board_report(state);
  }
  const std::optional<ProgramAsks> asks = program_asks(state);
  int states = 0;
  int on_target = 0;
  bool restamped = false;
  std::string rows;
  for_each_state(state, [&](int channel, CalibrationState calibration) {
    const Verdict found = verdict(state, asks, channel, calibration);
    const StateHistory history = state_history(state, channel, calibration);
    ++states;
    on_target += found.on_target ? 1 : 0;
    // One marked as found anywhere is enough to bring the note under the table.
    restamped = restamped || (history.as_found && history.as_found->restamped);
    // The columns before the verdict take 131 characters at their least. snprintf would cut a row
    // too long for the buffer, and its newline would be the first thing lost, so wider columns or
    // longer verdicts need this size looked at again.
    char row[256];
    std::snprintf(row, sizeof row, row_format, std::to_string(channel).c_str(),
                  std::string(calibration_state_name(calibration)).c_str(),
                  trimmer_name(channel, calibration_point(calibration).trimmer).c_str(),
                  target_text(calibration).c_str(),
                  seen_text(calibration, history.as_found).c_str(),
                  seen_text(calibration, history.as_left).c_str(), found.text.c_str());
    rows += row;
  });
  char heading[256];
  // The headings go through the same format as the rows, which keeps them above their columns when
  // a width changes.
  std::snprintf(heading, sizeof heading, row_format, "CH", "STATE", "TRIMMER", "TARGET", "AS FOUND",
                "AS LEFT", "ON TARGET");
  return std::string(traits_of(state.header.board).name) + ": " + std::to_string(on_target) +
         " of " + std::to_string(states) + " states on target\n" + heading + rows +
         (restamped ? restamped_note : "");
}

}  // namespace trimbench
