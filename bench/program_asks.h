#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bench/board_model.h"
#include "bench/jig.h"
#include "bench/shared_bench.h"

namespace trimbench {

// What the bench reads of the program under test from its port writes alone: which channel and
// calibration state the jig routes to a meter, and so which trimmer the program names, to which
// target, with which jumper.

Digits digits_of(double reading);
std::string digits_text(Digits digits);  // "4.9988", as the meter shows it

std::string target_text(CalibrationState state);  // "4.9988 V"
// A reading of the state's meter with its unit: "4.9977 V", "4.0123 mA".
std::string reading_text(CalibrationState state, Digits reading);

// Where one state of a channel stands now: the reading its calibration point gives, with the
// state's jumper and reference, the band of trimmer positions nearest to it that read the
// target, and the turn that brings the trimmer to the middle of that band, where a step of drift
// either way still reads the target.
struct StateStatus {
  int channel = 0;
  CalibrationState state = CalibrationState::unipolar_voltage;
  Digits reading = 0;
  Digits target = 0;
  std::int32_t trimmer_position = 0;
  // Up when positive; 0 on target. Beyond the travel, as far as it goes toward the target.
  std::int32_t fine_steps = 0;
  bool reachable = true;  // false when no position within the travel reads the target
  // The band: the positions, a few fine steps wide, that all read the target; only when
  // reachable.
  std::int32_t target_first = 0;
  std::int32_t target_last = 0;

  bool on_target() const { return reading == target; }
  std::int32_t target_middle() const { return target_first + (target_last - target_first) / 2; }
};

StateStatus state_status(const SharedBench& state, int channel, CalibrationState calibration_state);

// The turn of a trimmer from its position to the nearest position within its travel that reads
// the target, given the reading at each position. The readings move steadily with the trimmer,
// by slope a fine step, and the target lies off away from the reading now, both in the meter's
// unit. Beyond the travel the turn goes as far as the travel goes toward the target.
struct TurnToTarget {
  std::int32_t fine_steps;
  bool reachable;
};

TurnToTarget turn_to_target(std::int32_t position, Digits target, double slope, double off,
                            const std::function<Digits(std::int32_t)>& reading_at);

// The readings that a state's calibration point can give on the board, with its trimmer anywhere
// in its travel and its components anywhere within their errors: what a record of it may hold.
struct DigitsRange {
  Digits lowest;
  Digits highest;
};

DigitsRange calibration_readings(Board board, CalibrationState state);

// What a code reads in a state without the board's errors (which the program does not know of
// either), on one reference: what can be told of a code that is not the calibration point's.
struct PossibleReading {
  int reference;  // 0 for either: the loop does not depend on it
  Digits reading;
};

struct PossibleReadings {
  std::array<PossibleReading, 2> readings{};
  std::size_t count = 0;
};

PossibleReadings possible_readings(Board board, CalibrationState state, std::uint16_t code);

struct ProgramAsks {
  int channel = 0;
  CalibrationState state = CalibrationState::unipolar_voltage;
  Meter meter = Meter::dvm;
  std::uint16_t code = 0;
  // The target, only when the code is the calibration point's and the target holds on the
  // bench's reference. Otherwise the writes cannot tell whether the program asks for it (a set
  // point, a sweep, a demonstration program, or the calibration point on the other reference).
  std::optional<Digits> target;
  Digits reading = 0;                // the meter's
  Jumper jumper = Jumper::unipolar;  // as the channel's stands
  bool jumper_fits = true;
  std::int32_t trimmer_position = 0;  // of the state's trimmer
  int reference = reference_low_volts;

  // Only a reading taken as the state is meant to be taken counts: with the target known and
  // the jumper that the state needs.
  std::optional<bool> on_target() const;
  // The meter's reading off the target, in its last digit; none without a target.
  std::optional<Digits> distance() const;
};

// What the routing asks for: exactly one channel's way in one state reaching one meter, and no
// other output reaching either meter. None when nothing is routed, or when several outputs are,
// as the digital I/O test's read-back does.
// On a real board's file, which has no model, only the routing, the code and the target are
// read; the reading is a real meter's to give, and the jumper is taken to fit, as no file knows.
std::optional<ProgramAsks> program_asks(const SharedBench& state);

// One channel's way closed in one state and no other, while the jig selects the other meter for
// that channel and not the one the state is read on: the program asks for the DAM while only the
// DVM is routed, or the other way round. None otherwise.
struct WrongMeter {
  int channel = 0;
  CalibrationState state = CalibrationState::unipolar_voltage;
  Meter needed = Meter::dvm;
};

std::optional<WrongMeter> wrong_meter(const SharedBench& state);

}  // namespace trimbench
