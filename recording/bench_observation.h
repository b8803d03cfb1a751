#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calibration_points/calibration_points.h"

namespace trimbench {

// What a bench hands the records, the same from the simulated bench and from a real one.

// A meter as it names itself: the four fields of its *IDN? answer on a real bench, all
// "simulated" on the simulated bench.
struct MeterName {
  std::string maker;
  std::string model;
  std::string serial;
  std::string firmware;

  friend bool operator==(const MeterName&, const MeterName&) = default;
};

MeterName simulated_meter_name();

// One reading of a calibration state that the bench takes as found (its first) or as left (its
// latest): on a real bench a settled reading, on the simulated bench the meter's reading. The
// meter is the state's own (the DVM for a voltage, the DAM for the loop), named as it named
// itself when it read.
struct BenchObservation {
  int channel = 0;
  CalibrationState state = CalibrationState::unipolar_voltage;
  Digits reading = 0;                            // in the meter's last digit
  std::uint64_t at = 0;                          // milliseconds since 1970
  std::optional<std::int32_t> trimmer_position;  // on the simulated bench only
  MeterName meter;

  friend bool operator==(const BenchObservation&, const BenchObservation&) = default;
};

// One step of the voltage sweep with the DVM routed: the code the program wrote, the voltage
// the code stands for on the ideal line, and what the meter read, both in its last digit.
struct SweepStep {
  int channel = 0;
  std::uint16_t code = 0;
  Digits ideal = 0;
  Digits reading = 0;
  MeterName meter;

  friend bool operator==(const SweepStep&, const SweepStep&) = default;
};

}  // namespace trimbench
