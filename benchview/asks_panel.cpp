/*
 * Builds the view's row of text pieces that tells what the program asks for and how far the
 * trimmer is from it. asks_panel works through the obstacles in turn and ends the row at the first
 * that keeps the target from being judged: no usable routing, a target that is not known, a
 * misplaced jumper. Past those, the simulated meter's reading is judged in asks_panel itself, and
 * other sources go through add_meter_pieces. Both use turn_piece, which draws on keys_to_target
 * for the keys to press.
 */
#include "benchview/asks_panel.h"

#include <cstdlib>

#include "bench/board_model.h"
#include "bench/jig.h"

namespace trimbench {

namespace {

// Single bytes of code page 437, which draws these control codes as arrows; UTF-8 arrows would not
// show.
constexpr char arrow_right = '\x1A';  // →
constexpr char arrow_up = '\x18';     // ↑
constexpr char arrow_down = '\x19';   // ↓

// Short, for the room the keys take: the loop is the only current.
std::string state_text(CalibrationState state) {
  // Indexed by the state's value, so the names must follow the order of CalibrationState, and a
  // new state needs a name here.
  constexpr std::string_view names[] = {"UNIPOLAR", "BIPOLAR", "LOOP"};
  return std::string(names[static_cast<std::size_t>(state)]);
}

// The jumper's position as the board's label and the calibration screens give it.
std::string_view jumper_pins(Jumper jumper) {
  return jumper == Jumper::bipolar ? "1-2" : "2-3";
}

// to_string brings its own minus, so only the plus is added: 5 gives "+5", -5 gives "-5" and 0
// stays "0".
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

// Tries each count of coarse steps, makes up the rest with fine ones and keeps the fewest keys,
// starting from fine steps alone. For 57 up, fine steps alone take 57 keys, while one coarse step
// up and 43 fine ones down take 44.
TurnKeys keys_to_target(const StateStatus& status) {
  const std::int32_t middle = status.target_middle();
  const std::int32_t from = status.trimmer_position;
  TurnKeys best{0, middle - from};
  // The travel runs from -trimmer_travel to +trimmer_travel, so no useful move is longer than
  // twice that.
  for (int coarse = -2 * trimmer_travel / coarse_steps; coarse <= 2 * trimmer_travel / coarse_steps;
       ++coarse) {
    const std::int32_t at = from + coarse * coarse_steps;
    // Coarse steps that would end past the travel are left out, since the fine count assumes that
    // they move their full length.
    if (at < -trimmer_travel || at > trimmer_travel) {
      continue;
    }
    const int fine = middle - at;
    const int keys = std::abs(coarse) + std::abs(fine);
    const int best_keys = std::abs(best.coarse) + std::abs(best.fine);
    // With equally many keys, the way with fewer coarse steps wins.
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
  // Checked first, as without a reachable position there is no turn to show.
  if (!status.reachable) {
    return {"OUT OF THE TRIMMER'S REACH", PanelLook::warning};
  }
  // The keys only where they are not the fine steps themselves.
  const TurnKeys keys = keys_to_target(status);
  return {turn_text(status) + (keys.coarse != 0 ? ": " + keys_text(keys) : "")};
}

namespace {

// What the routed state's meter gives, where a SCPI meter or none gives it.
void add_meter_pieces(std::vector<PanelPiece>& panel, const SharedBench& state,
                      const ProgramAsks& asks, const RoleReading& meter) {
  // Each return below ends the row at the first thing that keeps the reading from being judged.
  // asks.target must be set, which asks_panel has checked before it calls.
  const std::string name(meter_name(asks.meter));
  if (meter.source == RoleReading::Source::none) {
    panel.push_back(
        {name + " NOT GIVEN: --" + (asks.meter == Meter::dam ? "dam" : "dvm") + " METER READS IT",
         PanelLook::dim});
    return;
  }
  if (!meter.fault.empty()) {
    panel.push_back({name + " FAILING", PanelLook::warning});
    return;
  }
  if (meter.measuring_other || !meter.reading) {
    panel.push_back({name + " -.----", PanelLook::dim});
    return;
  }
  panel.push_back({name + " " + reading_text(asks.state, *meter.reading) + "  "});
  if (!meter.settled) {
    panel.push_back({"SETTLING", PanelLook::dim});
    return;
  }
  // Judges the settled value, not the latest reading shown before it. Negative means that the
  // reading is below the target.
  const Digits distance = *meter.settled - *asks.target;
  if (distance == 0) {
    panel.push_back({" ON TARGET ", PanelLook::on_target});
    return;
  }
  // A simulated bench knows its trimmer's position, so the row can give the steps to turn.
  if (load(state.header.kind) != BenchKind::real_board) {
    // As the simulated meter's: beyond the travel, how far off counts for nothing.
    const StateStatus status = state_status(state, asks.channel, asks.state);
    if (status.reachable) {
      panel.push_back({signed_text(distance) + " DIGITS  "});
    }
    panel.push_back(turn_piece(status));
    return;
  }
  panel.push_back({signed_text(distance) + " DIGITS  "});
  // Says which way the reading must go: at -5 digits it is too low, so UP.
  panel.push_back({"TURN " + trimmer_name(asks.channel, calibration_point(asks.state).trimmer) +
                   (distance < 0 ? " UP" : " DOWN")});
}

}  // namespace

std::vector<PanelPiece> asks_panel(const SharedBench& state, const std::optional<ProgramAsks>& asks,
                                   const RoleReading& meter) {
  if (!asks) {
    if (const std::optional<WrongMeter> wrong = wrong_meter(state)) {
      // There are two meters, so the one routed by mistake is the one not needed.
      const Meter routed = wrong->needed == Meter::dam ? Meter::dvm : Meter::dam;
      return {
          {" CH " + std::to_string(wrong->channel) + " " + state_text(wrong->state) + "  "},
          {"THE JIG ROUTES THE " + std::string(meter_name(routed)) + "; " +
               state_text(wrong->state) + " NEEDS THE " + std::string(meter_name(wrong->needed)),
           PanelLook::warning}};
    }
    return {{" NO SINGLE OUTPUT IS ROUTED TO A METER", PanelLook::dim}};
  }
  const CalibrationPoint& point = calibration_point(asks->state);
  const std::string trimmer = trimmer_name(asks->channel, point.trimmer);
  std::vector<PanelPiece> panel{
      {" CH " + std::to_string(asks->channel) + " " + state_text(asks->state) + "  "}};
  // The code alone does not settle the target here, so the row lists each reading it may stand
  // for, and the reference where one is given.
  if (!asks->target) {
    std::string possible = trimmer + "  " + std::string(meter_name(asks->meter)) + "  CODE " +
                           std::to_string(asks->code) + ":";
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
  const bool simulated_meter = meter.source == RoleReading::Source::simulated;
  // With a misplaced jumper the meter's reading is skipped, and the row goes on to the jumper
  // warning below.
  if (!simulated_meter && asks->jumper_fits) {
    add_meter_pieces(panel, state, *asks, meter);
    return panel;
  }
  if (simulated_meter) {
    panel.push_back({std::string(meter_name(asks->meter)) + " " +
                     reading_text(asks->state, asks->reading) + "  "});
  }
  // Comes before any judgement, as turning the trimmer is no help until the jumper is moved.
  // point.jumper must be set whenever the jumper does not fit.
  if (!asks->jumper_fits) {
    panel.push_back({"MOVE THE JUMPER FIRST: " + std::string(jumper_pins(asks->jumper)) + " TO " +
                         std::string(jumper_pins(*point.jumper)),
                     PanelLook::warning});
    return panel;
  }
  if (*asks->on_target()) {
    panel.push_back({" ON TARGET ", PanelLook::on_target});
    return panel;
  }
  // Beyond the travel, how far off counts for nothing.
  const StateStatus status = state_status(state, asks->channel, asks->state);
  if (status.reachable) {
    panel.push_back({signed_text(*asks->distance()) + " DIGITS  "});
  }
  panel.push_back(turn_piece(status));
  return panel;
}

}  // namespace trimbench
