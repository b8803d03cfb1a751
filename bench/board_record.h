#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "bench/jig.h"
#include "bench/program_asks.h"
#include "bench/shared_bench.h"

namespace trimbench {

// The bench's record of the board it holds: for each calibration state that the jig has routed
// while its reading counted (the target known and the state's jumper set), the first reading
// seen, as found, and the last, as left, each with its trimmer's position and its time.

// A time of the record, in milliseconds since 1970: one that ISO 8601 writes with a year of four
// digits, 1970 to 9999, and 0 for none.
inline constexpr std::uint64_t no_time = 0;
inline constexpr std::uint64_t latest_time = 253'402'300'799'999;  // 9999-12-31T23:59:59.999Z
// How far past the clock a time of the record may lie, for a clock set back a little meanwhile.
inline constexpr std::uint64_t clock_slack = 24 * 60 * 60 * 1000;

using MillisecondClock = std::uint64_t (*)();
// A time of the system clock as the record takes it: no_time outside 1970 to 9999.
std::uint64_t record_time(std::chrono::sys_time<std::chrono::milliseconds> time);
// The system clock now, as the record takes it.
std::uint64_t wall_clock_milliseconds();

// "2026-01-31T14:05:09.250Z"; none for no_time or a time past latest_time.
std::optional<std::string> utc_text(std::uint64_t milliseconds);

// Takes the reading that the program asks for into the record: the state's first as found, and
// any that differs from the last in its reading or its trimmer as left. Writes nothing otherwise,
// so it may follow every change of the routing or of a reading. True when it wrote. A time
// before the bench was made is none; as left is never earlier than as found, which is stamped
// again with as left's time, and marked so, when the clock has gone back.
bool note_reading(SharedBench& state, MillisecondClock clock = wall_clock_milliseconds);

// A settled reading of a real meter for the calibration state that the program asks for, into a
// real board's record: the state's first as found, and any that differs from the last in its
// reading or its meter as left, each with the meter's name and the time. What it wrote.
struct RealReading {
  int channel;
  CalibrationState state;
  Digits reading;
  std::string meter;  // "MAKER,MODEL,SERIAL", cut to what the record keeps
  std::uint64_t at;   // milliseconds since 1970
};

struct RecordedReading {
  bool as_found = false;
  bool as_left = false;

  friend bool operator==(const RecordedReading&, const RecordedReading&) = default;
};

RecordedReading record_real_reading(SharedBench& state, const RealReading& reading);

struct SeenReading {
  Digits reading;
  std::int32_t trimmer_position;
  std::optional<std::uint64_t> at;  // milliseconds since 1970
  bool restamped;                   // as found, stamped again with as left's time
  std::string meter;                // who took it on a real board; empty on the simulated bench

  friend bool operator==(const SeenReading&, const SeenReading&) = default;
};

struct StateHistory {
  std::optional<SeenReading> as_found;
  std::optional<SeenReading> as_left;

  friend bool operator==(const StateHistory&, const StateHistory&) = default;
};

StateHistory state_history(const SharedBench& state, int channel,
                           CalibrationState calibration_state);

// The states whose as found has been stamped again, one bit each, 3 × channel + state; and the
// line that tells of those in now that were not in before, if any.
std::uint32_t restamped_states(const SharedBench& state);
std::optional<std::string> restamp_notice(std::uint32_t before, std::uint32_t now);

// What the record holds that no bench writes, in a few words to follow the file's name ("held
// VR1-2's as found reading at 92858.7060 V, which the board cannot give"), or nothing. Times are
// weighed against the clock's now.
std::optional<std::string> unfit_history(const SharedBench& state, std::uint64_t now);

}  // namespace trimbench
