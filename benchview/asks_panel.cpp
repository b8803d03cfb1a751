#include "benchview/asks_panel.h"

#include <cstdlib>

#include "bench/board_model.h"
#include "bench/jig.h"

namespace trimbench {

namespace {

constexpr char arrow_right = '\x1A';  // →
constexpr char arrow_up = '\x18';     // ↑
constexpr char arrow_down = '\x19';   // ↓

// Short, for the room the keys take: the loop is the only current.
std::string state_text(CalibrationState state) {
  constexpr std::string_view names[] = {"UNIPOLAR", "BIPOLAR", "LOOP"};
  return std::string(names[static_cast<std::size_t>(state)]);
}

// The jumper's position as the board's label and the calibration screens give it.
std::string jumper_text(Jumper jumper) {
  return jumper == Jumper::bipolar ? "1-2 (BIPOLAR)" : "2-3 (UNIPOLAR)";
}

std::string signed_text(int value) {
  return (value > 0 ? "+" : "") + std::to_string(value);
}

// The keys of a turn: "1 PgUp 43 \x19" for 100 up and 43 down.
std::string keys_text(const TurnKeys& keys) {
  std::string text;
  if (keys.coarse != 0) {
    text = std::to_string(std::abs(keys.coarse)) + (keys.coarse > 0 ? " PgUp" : " PgDn");
  }
  if (keys.fine != 0) {
    text += (text.empty() ? "" : " ") + std::to_string(std::abs(keys.fine)) + " " +
            (keys.fine > 0 ? arrow_up : arrow_down);
  }
  return text;
}

}  // namespace

TurnKeys keys_to_target(const StateStatus& status) {
  TurnKeys best{0, status.fine_steps};
  const std::int32_t from = status.trimmer_position;
  for (int coarse = -2 * trimmer_travel / coarse_steps; coarse <= 2 * trimmer_travel / coarse_steps;
       ++coarse) {
    const std::int32_t at = from + coarse * coarse_steps;
    if (at < -trimmer_travel || at > trimmer_travel) {
      continue;
    }
    const int fine = at < status.target_first  ? status.target_first - at
                     : at > status.target_last ? status.target_last - at
                                               : 0;
    const int keys = std::abs(coarse) + std::abs(fine);
    const int best_keys = std::abs(best.coarse) + std::abs(best.fine);
    if (keys < best_keys || (keys == best_keys && std::abs(coarse) < std::abs(best.coarse))) {
      best = {coarse, fine};
    }
  }
  return best;
}

std::string turn_text(const StateStatus& status) {
  if (status.on_target()) {
    return "OK";
  }
  return std::string(1, status.fine_steps > 0 ? arrow_up : arrow_down) +
         std::to_string(std::abs(status.fine_steps));
}

PanelPiece turn_piece(const StateStatus& status) {
  if (!status.reachable) {
    return {"BEYOND THE TRAVEL", PanelLook::warning};
  }
  // The keys only where they are not the fine steps themselves.
  const TurnKeys keys = keys_to_target(status);
  return {turn_text(status) + (keys.coarse != 0 ? ": " + keys_text(keys) : "")};
}

std::vector<PanelPiece> asks_panel(const SharedBench& state,
                                   const std::optional<ProgramAsks>& asks) {
  if (!asks) {
    return {{" NO SINGLE OUTPUT IS ROUTED TO A METER", PanelLook::dim}};
  }
  const CalibrationPoint& point = calibration_point(asks->state);
  const std::string trimmer = trimmer_name(asks->channel, point.trimmer);
  std::vector<PanelPiece> panel{
      {" CH " + std::to_string(asks->channel) + " " + state_text(asks->state) + "  "}};
  if (!asks->target) {
    std::string possible = trimmer + "  CODE " + std::to_string(asks->code) + ":";
    const PossibleReadings readings =
        possible_readings(state.header.board, asks->state, asks->code);
    for (std::size_t i = 0; i < readings.count; ++i) {
      const PossibleReading& reading = readings.readings[i];
      possible += (i == 0 ? " " : ", ") + reading_text(asks->state, reading.reading);
      if (reading.reference != 0) {
        possible += " ON " + std::to_string(reading.reference) + " V";
      }
    }
    panel.push_back({possible});
    return panel;
  }
  panel.push_back({trimmer + arrow_right + target_text(asks->state) + "  "});
  if (!asks->jumper_fits) {
    panel.push_back({"JUMPER AT " + jumper_text(asks->jumper) + "; " + state_text(asks->state) +
                         " NEEDS " + jumper_text(*point.jumper).substr(0, 3),
                     PanelLook::warning});
    return panel;
  }
  panel.push_back({std::string(meter_name(asks->meter)) + " " +
                   reading_text(asks->state, asks->reading) + "  "});
  if (*asks->on_target()) {
    panel.push_back({" ON TARGET ", PanelLook::on_target});
    return panel;
  }
  panel.push_back({signed_text(*asks->distance()) + " DIGITS  "});
  panel.push_back(turn_piece(state_status(state, asks->channel, asks->state)));
  return panel;
}

}  // namespace trimbench
