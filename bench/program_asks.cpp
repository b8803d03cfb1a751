/*
 * Works out which calibration point the jig's routing asks for, and how far a channel's output
 * lies from its target. Readings are compared as whole meter digits, so being on target is an
 * exact equality. program_asks and wrong_meter start from the routing and accept a single channel
 * in a single state. state_status instead puts the state's own code and jumper into a copy of the
 * channel's settings and tries trimmer positions on it through turn_to_target and find_band, so
 * the bench itself is not turned.
 */
#include "bench/program_asks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace trimbench {

namespace {

using enum CalibrationState;

// What the channel gives in the state at the code, with the state's jumper.
double output_in(const BoardTraits& board, CalibrationState state, ChannelSettings settings,
                 int reference) {
  if (state == current_loop) {
    return loop_current(board, settings);
  }
  // The settings are a copy, so the caller's jumper stays as it was.
  settings.jumper = state == bipolar_voltage ? Jumper::bipolar : Jumper::unipolar;
  return voltage_output(reference, settings);
}

// The band around a position that reads the target, within the travel: a fine step is a fifth
// of a digit, so a handful of positions read it.
void find_band(StateStatus& status, const auto& reading_at, std::int32_t on_target) {
  // The start has to read the target itself. The travel is checked before each reading, so no
  // position outside it is tried.
  status.target_first = status.target_last = on_target;
  while (status.target_first > -trimmer_travel &&
         reading_at(status.target_first - 1) == status.target) {
    --status.target_first;
  }
  while (status.target_last < trimmer_travel &&
         reading_at(status.target_last + 1) == status.target) {
    ++status.target_last;
  }
}

}  // namespace

// The positions that read the target lie a few steps either side of the straight-line estimate.
TurnToTarget turn_to_target(std::int32_t position, Digits target, double slope, double off,
                            const std::function<Digits(std::int32_t)>& reading_at) {
  constexpr long search = 4;
  const double estimate = off / slope;
  // A slope of 0 gives an infinite estimate, or NaN when off is 0 too; neither may reach lround.
  // An estimate of five times the travel is refused here, while one of twice the travel still gets
  // a turn to the end.
  if (!std::isfinite(estimate) || std::abs(estimate) > 4.0 * trimmer_travel) {
    return {0, false};
  }
  const long centre = std::lround(estimate);
  std::optional<long> best;
  for (long turn = centre - search; turn <= centre + search; ++turn) {
    const long at = position + turn;
    if (at < -trimmer_travel || at > trimmer_travel ||
        reading_at(static_cast<std::int32_t>(at)) != target) {
      continue;
    }
    // The shortest turn wins, not the one nearest the estimate: with a band at turns 98 to 102 and
    // the centre at 100, the result is 98.
    if (!best || std::labs(turn) < std::labs(*best)) {
      best = turn;
    }
  }
  if (best) {
    return {static_cast<std::int32_t>(*best), true};
  }
  // Beyond the travel: as far as it goes.
  const long end = centre > 0 ? trimmer_travel : -trimmer_travel;
  // Counted from the present position: with a travel of 5000, going down from 1000 takes -6000
  // steps.
  return {static_cast<std::int32_t>(end - position), false};
}

Digits digits_of(double reading) {
  // Rounds to the nearest digit, halves away from zero: 4.99878 becomes 49988. As an integer,
  // -0.00004 becomes plain 0 and loses its sign.
  return static_cast<Digits>(std::lround(reading / meter_resolution));
}

std::string digits_text(Digits digits) {
  return reading_text(digits * meter_resolution);
}

std::string target_text(CalibrationState state) {
  return reading_text(state, calibration_point(state).target);
}

std::string reading_text(CalibrationState state, Digits reading) {
  return digits_text(reading) + " " +
         std::string(unit_name(unit_of(calibration_point(state).meter)));
}

StateStatus state_status(const SharedBench& bench, int channel,
                         CalibrationState calibration_state) {
  const BoardTraits& board = traits_of(bench.header.board);
  const CalibrationPoint& point = calibration_point(calibration_state);
  // A point that names its own reference overrides the one the bench is set to.
  const int reference = point.reference.value_or(reference_of(bench));
  const auto trimmer = static_cast<std::size_t>(point.trimmer);
  ChannelSettings settings = channel_settings(bench, channel);
  // Replaces whatever code the program last wrote, so the status answers for the calibration point
  // even while the channel is set to something else.
  settings.code = calibration_code(board.board, calibration_state);
  const auto output_at = [&](std::int32_t position) {
    settings.trimmer_positions[trimmer] = position;
    return output_in(board, calibration_state, settings, reference);
  };
  const auto reading_at = [&](std::int32_t position) { return digits_of(output_at(position)); };

  StateStatus status;
  status.channel = channel;
  status.state = calibration_state;
  status.target = point.target;
  // Read before the first call of output_at, which writes each position it tries into the same
  // settings.
  status.trimmer_position = settings.trimmer_positions[trimmer];
  const double now = output_at(status.trimmer_position);
  status.reading = digits_of(now);
  if (status.on_target()) {
    find_band(status, reading_at, status.trimmer_position);
    return status;
  }
  // Taken from the unrounded output: over one fine step, a fifth of a digit, the rounded reading
  // mostly does not change and the slope would come out as 0.
  const double slope = output_at(status.trimmer_position + 1) - now;
  const TurnToTarget turn = turn_to_target(status.trimmer_position, status.target, slope,
                                           status.target * meter_resolution - now, reading_at);
  status.fine_steps = turn.fine_steps;
  status.reachable = turn.reachable;
  if (status.reachable) {
    // To the middle of the band around the nearest position that reads the target.
    find_band(status, reading_at, status.trimmer_position + turn.fine_steps);
    // From position 0 with a band of 98 to 102, the nearest turn of 98 becomes 100.
    status.fine_steps = status.target_middle() - status.trimmer_position;
  }
  return status;
}

std::optional<bool> ProgramAsks::on_target() const {
  if (!target) {
    return std::nullopt;
  }
  // With a target known, a wrong jumper gives false even when the digits agree; no value at all
  // means that the target is unknown.
  return jumper_fits && reading == *target;
}

std::optional<Digits> ProgramAsks::distance() const {
  if (!target) {
    return std::nullopt;
  }
  // Negative when the meter reads low: 49977 against 49988 gives -11. The jumper is not considered
  // here.
  return reading - *target;
}

DigitsRange calibration_readings(Board board, CalibrationState state) {
  const CalibrationPoint& point = calibration_point(state);
  const auto trimmer = static_cast<std::size_t>(point.trimmer);
  ChannelSettings settings;
  settings.code = calibration_code(board, state);
  // Starts inside out, so the first reading sets both ends.
  DigitsRange range{std::numeric_limits<Digits>::max(), std::numeric_limits<Digits>::min()};
  // The outputs move in a straight line with the trimmer and its error, so the ends are the
  // extremes.
  for (const int end : {-1, 1}) {
    settings.trimmer_positions[trimmer] = end * trimmer_travel;
    // The error takes the same sign as the trimmer so that the two add up: the loop's 40000
    // spreads to 38400 and 41600. Taking both minimum and maximum spares knowing which end reads
    // higher.
    settings.component_errors[trimmer] = static_cast<float>(end) * largest_component_error;
    for (const int reference : {reference_low_volts, reference_high_volts}) {
      const Digits reading = digits_of(
          output_in(traits_of(board), state, settings, point.reference.value_or(reference)));
      range.lowest = std::min(range.lowest, reading);
      range.highest = std::max(range.highest, reading);
    }
  }
  return range;
}

PossibleReadings possible_readings(Board board, CalibrationState state, std::uint16_t code) {
  ChannelSettings ideal;
  ideal.code = code;
  const BoardTraits& traits = traits_of(board);
  PossibleReadings possible;
  if (state == current_loop) {
    // One entry is enough for the loop. A voltage gets two, the low reference first: unipolar code
    // 2048 reads 25000 on 5 V and 50000 on 10 V.
    possible.readings[possible.count++] = {0, digits_of(output_in(traits, state, ideal, 0))};
    return possible;
  }
  for (const int reference : {reference_low_volts, reference_high_volts}) {
    possible.readings[possible.count++] = {reference,
                                           digits_of(output_in(traits, state, ideal, reference))};
  }
  return possible;
}

std::optional<ProgramAsks> program_asks(const SharedBench& bench) {
  const Routing routing = routing_of(bench);
  ProgramAsks asks;
  bool found = false;
  for (const CalibrationState way : calibration_states) {
    const Meter meter = calibration_point(way).meter;
    const unsigned channels = routing.reaching(meter, way);
    if (channels == 0) {
      continue;
    }
    // A second way, or a second channel on this one.
    if (found || (channels & (channels - 1)) != 0) {
      // Taking away the lowest set bit leaves something only if there were two or more: 6 & 5 is
      // 4, while 4 & 3 is 0, which makes channel 2 the only one.
      return std::nullopt;
    }
    found = true;
    asks.channel = std::countr_zero(channels);
    asks.state = way;
    asks.meter = meter;
  }
  if (!found) {
    return std::nullopt;
  }
  const Board board = bench.header.board;
  const ChannelSettings settings = channel_settings(bench, asks.channel);
  const CalibrationPoint& point = calibration_point(asks.state);
  asks.code = settings.code;
  if (load(bench.header.kind) == BenchKind::real_board) {
    // The program's target is asked whatever reference the board has; a meter tells the rest.
    if (asks.code == calibration_code(board, asks.state)) {
      asks.target = point.target;
    }
    // Reading stays at 0 here, so on_target() and distance() mean something only once a real
    // meter's reading has been put in.
    return asks;
  }
  asks.jumper = settings.jumper;
  asks.jumper_fits = !point.jumper || *point.jumper == settings.jumper;
  asks.trimmer_position = settings.trimmer_positions[static_cast<std::size_t>(point.trimmer)];
  asks.reference = reference_of(bench);
  // Read with the jumper and code as they stand, unlike state_status, so a wrong jumper shows in
  // the reading.
  asks.reading = digits_of(asks.meter == Meter::dam ? loop_current(traits_of(board), settings)
                                                    : voltage_output(asks.reference, settings));
  // Unipolar full scale on the 10 V reference has the right code but reads 9.9976 V, so no target
  // is claimed.
  const bool reference_fits = !point.reference || *point.reference == asks.reference;
  if (asks.code == calibration_code(board, asks.state) && reference_fits) {
    asks.target = point.target;
  }
  return asks;
}

std::optional<WrongMeter> wrong_meter(const SharedBench& bench) {
  const Routing routing = routing_of(bench);
  std::optional<WrongMeter> wrong;
  for (const CalibrationState way : calibration_states) {
    // Looks at the closed ways whatever meter is selected, as the meter is the very thing in
    // question.
    const unsigned channels = routing.closed[static_cast<std::size_t>(way)];
    if (channels == 0) {
      continue;
    }
    if (wrong || (channels & (channels - 1)) != 0) {
      return std::nullopt;
    }
    wrong =
        WrongMeter{std::countr_zero(channels), way, way == current_loop ? Meter::dam : Meter::dvm};
  }
  if (!wrong) {
    return std::nullopt;
  }
  const unsigned channel = 1U << wrong->channel;
  const Meter other = wrong->needed == Meter::dam ? Meter::dvm : Meter::dam;
  const bool needed_on = (routing.selected[static_cast<std::size_t>(wrong->needed)] & channel) != 0;
  const bool other_on = (routing.selected[static_cast<std::size_t>(other)] & channel) != 0;
  // With both meters selected for the channel, or neither, there is no wrong meter to report.
  return other_on && !needed_on ? wrong : std::nullopt;
}

}  // namespace trimbench
