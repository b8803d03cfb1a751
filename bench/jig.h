#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bench/board_model.h"
#include "bench/shared_bench.h"
#include "calibration_points/calibration_state.h"
#include "ports/port_map.h"

namespace trimbench {

// The jig between a board and the two bench meters. Each channel reaches the meters' side
// through relay lines, one way for each calibration state; a meter-select line then connects
// the voltmeter (DVM) or the current meter (DAM) to one channel's way. Relay lines are active
// low (a 0 bit closes its line, 255 releases a whole byte), meter-select lines active high.

struct Line {
  std::uint16_t port;
  std::uint8_t bit;

  friend bool operator==(const Line&, const Line&) = default;
};

// A channel's way to the meters in one state. Every line of it must be closed: the current
// loop of the M-517's channels 4 and 5 is switched on both its wires, at 736 and at 737.
struct RelayPath {
  int channel;
  CalibrationState state;
  std::array<Line, 2> lines;
  std::size_t line_count;
};

struct SelectLine {
  Line line;
  Meter meter;
  int channel;
};

struct JigWiring {
  std::span<const std::uint16_t> relay_ports;  // in the order a view shows them
  std::span<const RelayPath> paths;
  std::span<const std::uint16_t> select_ports;  // the DVM's, then the DAM's
  std::span<const SelectLine> selects;
};

// The M-517's for any byte but the M-539's, as traits_of.
const JigWiring& jig_of(Board board);

bool relay_closed(const SharedBench& state, Line line);
bool select_on(const SharedBench& state, Line line);
// The channel way a relay line belongs to; none for a line that leads nowhere, which closes
// and opens without effect.
const RelayPath* path_through(const JigWiring& jig, Line line);

struct Connection {
  int channel;
  CalibrationState state;

  friend bool operator==(const Connection&, const Connection&) = default;
};

enum class MeterStatus : std::uint8_t { nothing_connected, reading, several_connected };

// The channel ways that reach one meter and what it shows: the reading only when exactly
// one does, rounded to the meter's last digit.
struct MeterReading {
  Meter meter;
  MeterStatus status = MeterStatus::nothing_connected;
  std::array<Connection, 2 * most_channels> connections{};
  std::size_t connection_count = 0;
  double reading = 0;
};

// The DVM reaches the voltage ways, the DAM the loops: each the ways it calibrates.
constexpr bool reaches(Meter meter, CalibrationState state) {
  return calibration_point(state).meter == meter;
}

// The jig's routing, one bit per channel: whose way is closed in each state, and whose channel
// each meter is selected to. A meter sees a channel's way when both are.
struct Routing {
  std::array<std::uint8_t, 3> closed{};    // by CalibrationState
  std::array<std::uint8_t, 2> selected{};  // by Meter

  unsigned reaching(Meter meter, CalibrationState state) const {
    return reaches(meter, state) ? unsigned{closed[static_cast<std::size_t>(state)]} &
                                       selected[static_cast<std::size_t>(meter)]
                                 : 0U;
  }
};

Routing routing_of(const SharedBench& state);

MeterReading read_meter(const SharedBench& state, Meter meter);
MeterReading read_meter(const SharedBench& state, const Routing& routing, Meter meter);

// Where both meters show four decimals: 4.9988 V, 4.0000 mA.
inline constexpr double meter_resolution = 1e-4;
double rounded_reading(double value);
// The reading as the meter's display shows it: "4.9988", "-0.0123", and "0.0000" for a
// reading that rounds to zero from either side.
std::string reading_text(double reading);

std::string_view status_name(MeterStatus status);  // "reading", "nothing_connected", ...

}  // namespace trimbench
