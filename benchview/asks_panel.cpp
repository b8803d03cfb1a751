#include "benchview/asks_panel.h"

#include <cstdlib>

#include "bench/board_model.h"
#include "bench/jig.h"

namespace trimbench {

namespace {

constexpr char arrow_right = '\x1A';  // →
constexpr char arrow_up = '\x18';     // ↑
constexpr char arrow_down = '\x19';   // ↓

std::string upper(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    c = c == '_' ? ' ' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return shown;
}

// The jumper's position as the board's label and the calibration screens give it.
std::string jumper_text(Jumper jumper) {
  return jumper == Jumper::bipolar ? "1-2 (BIPOLAR)" : "2-3 (UNIPOLAR)";
}

std::string signed_text(int value) {
  return (value > 0 ? "+" : "") + std::to_string(value);
}

}  // namespace

std::string turn_text(const StateStatus& status) {
  if (status.on_target()) {
    return "OK";
  }
  return std::string(1, status.fine_steps > 0 ? arrow_up : arrow_down) +
         std::to_string(std::abs(status.fine_steps));
}

std::vector<PanelPiece> asks_panel(const BenchState& state,
                                   const std::optional<ProgramAsks>& asks) {
  if (!asks) {
    return {{" NO SINGLE OUTPUT IS ROUTED TO A METER", PanelLook::dim}};
  }
  const CalibrationPoint& point = calibration_point(asks->state);
  const std::string trimmer = trimmer_name(asks->channel, point.trimmer);
  std::vector<PanelPiece> panel{
      {" CH " + std::to_string(asks->channel) + " " + upper(path_name(asks->state)) + "  "}};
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
  panel.push_back({trimmer + " " + arrow_right + " " + target_text(asks->state) + "  "});
  if (!asks->jumper_fits) {
    panel.push_back({"JUMPER AT " + jumper_text(asks->jumper) + "; " +
                         upper(path_name(asks->state)) + " NEEDS " +
                         jumper_text(*point.jumper).substr(0, 3),
                     PanelLook::warning});
    return panel;
  }
  panel.push_back({std::string(meter_name(asks->meter)) + " " +
                   reading_text(asks->state, asks->reading) + "  "});
  if (*asks->on_target()) {
    panel.push_back({" ON TARGET ", PanelLook::on_target});
    return panel;
  }
  const StateStatus status = state_status(state, asks->channel, asks->state);
  panel.push_back({signed_text(*asks->distance()) + " DIGITS  "});
  panel.push_back({status.reachable ? "TURN " + turn_text(status) : "BEYOND THE TRAVEL",
                   status.reachable ? PanelLook::plain : PanelLook::warning});
  return panel;
}

}  // namespace trimbench
