/*
 * Turns the latched port bytes into what the two meters are connected to and show. Constant tables
 * describe each board's relay and select lines, and from them a mask per channel way is worked out
 * at compile time. routing_of loads the latches once and reduces them to one bit per channel;
 * read_meter combines those bits into connections and, when there is exactly one, asks the board
 * model for the value. The tables, the masks and the port lists depend on each other's order,
 * which the static assertions check only for the select lines.
 */
#include "bench/jig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trimbench {

namespace {

using enum CalibrationState;

// The order fixes each port's byte in the line masks and in routing_of: 748 is byte 0, 749 byte 1,
// 750 byte 2, 736 byte 3 and 737 byte 4. No way uses 750, so its byte never affects the routing.
constexpr std::array<std::uint16_t, 5> m517_relay_ports{748, 749, 750, 736, 737};
constexpr std::array<std::uint16_t, 2> m517_select_ports{672, 673};

// Bytes 4 and 8 on both 736 and 737 route channels 4 and 5, so their loop lines are the
// bits that those bytes clear: bit 3 for channel 4, bit 2 for channel 5.
constexpr std::array<RelayPath, 18> m517_paths{{
    {0, unipolar_voltage, {{{749, 0}}}, 1},
    {1, unipolar_voltage, {{{749, 1}}}, 1},
    {2, unipolar_voltage, {{{749, 2}}}, 1},
    {3, unipolar_voltage, {{{749, 3}}}, 1},
    {4, unipolar_voltage, {{{749, 4}}}, 1},
    {5, unipolar_voltage, {{{749, 5}}}, 1},
    {0, bipolar_voltage, {{{749, 6}}}, 1},
    {1, bipolar_voltage, {{{749, 7}}}, 1},
    {2, bipolar_voltage, {{{748, 0}}}, 1},
    {3, bipolar_voltage, {{{748, 1}}}, 1},
    {4, bipolar_voltage, {{{748, 2}}}, 1},
    {5, bipolar_voltage, {{{748, 3}}}, 1},
    {0, current_loop, {{{748, 4}}}, 1},
    {1, current_loop, {{{748, 5}}}, 1},
    {2, current_loop, {{{748, 6}}}, 1},
    {3, current_loop, {{{748, 7}}}, 1},
    {4, current_loop, {{{736, 3}, {737, 3}}}, 2},
    {5, current_loop, {{{736, 2}, {737, 2}}}, 2},
}};

// Bit n must stand for channel n and each meter must keep to its own port, since routing_of takes
// the whole port byte as a set of channels and does not look at this table.
constexpr std::array<SelectLine, 12> m517_selects{{
    {{672, 0}, Meter::dvm, 0},
    {{672, 1}, Meter::dvm, 1},
    {{672, 2}, Meter::dvm, 2},
    {{672, 3}, Meter::dvm, 3},
    {{672, 4}, Meter::dvm, 4},
    {{672, 5}, Meter::dvm, 5},
    {{673, 0}, Meter::dam, 0},
    {{673, 1}, Meter::dam, 1},
    {{673, 2}, Meter::dam, 2},
    {{673, 3}, Meter::dam, 3},
    {{673, 4}, Meter::dam, 4},
    {{673, 5}, Meter::dam, 5},
}};

// 675 takes byte 3 of the packed word although no way has a line on it.
constexpr std::array<std::uint16_t, 4> m539_relay_ports{672, 673, 674, 675};
constexpr std::array<std::uint16_t, 2> m539_select_ports{640, 641};

// Two voltage lines per channel, the even bit bipolar and the odd bit unipolar: channels 0
// to 3 on 672, 4 to 7 on 673. One loop line per channel on 674; 675 leads nowhere.
constexpr std::array<RelayPath, 24> m539_paths{{
    {0, bipolar_voltage, {{{672, 0}}}, 1}, {0, unipolar_voltage, {{{672, 1}}}, 1},
    {1, bipolar_voltage, {{{672, 2}}}, 1}, {1, unipolar_voltage, {{{672, 3}}}, 1},
    {2, bipolar_voltage, {{{672, 4}}}, 1}, {2, unipolar_voltage, {{{672, 5}}}, 1},
    {3, bipolar_voltage, {{{672, 6}}}, 1}, {3, unipolar_voltage, {{{672, 7}}}, 1},
    {4, bipolar_voltage, {{{673, 0}}}, 1}, {4, unipolar_voltage, {{{673, 1}}}, 1},
    {5, bipolar_voltage, {{{673, 2}}}, 1}, {5, unipolar_voltage, {{{673, 3}}}, 1},
    {6, bipolar_voltage, {{{673, 4}}}, 1}, {6, unipolar_voltage, {{{673, 5}}}, 1},
    {7, bipolar_voltage, {{{673, 6}}}, 1}, {7, unipolar_voltage, {{{673, 7}}}, 1},
    {0, current_loop, {{{674, 0}}}, 1},    {1, current_loop, {{{674, 1}}}, 1},
    {2, current_loop, {{{674, 2}}}, 1},    {3, current_loop, {{{674, 3}}}, 1},
    {4, current_loop, {{{674, 4}}}, 1},    {5, current_loop, {{{674, 5}}}, 1},
    {6, current_loop, {{{674, 6}}}, 1},    {7, current_loop, {{{674, 7}}}, 1},
}};

constexpr std::array<SelectLine, 16> m539_selects{{
    {{640, 0}, Meter::dvm, 0},
    {{640, 1}, Meter::dvm, 1},
    {{640, 2}, Meter::dvm, 2},
    {{640, 3}, Meter::dvm, 3},
    {{640, 4}, Meter::dvm, 4},
    {{640, 5}, Meter::dvm, 5},
    {{640, 6}, Meter::dvm, 6},
    {{640, 7}, Meter::dvm, 7},
    {{641, 0}, Meter::dam, 0},
    {{641, 1}, Meter::dam, 1},
    {{641, 2}, Meter::dam, 2},
    {{641, 3}, Meter::dam, 3},
    {{641, 4}, Meter::dam, 4},
    {{641, 5}, Meter::dam, 5},
    {{641, 6}, Meter::dam, 6},
    {{641, 7}, Meter::dam, 7},
}};

constexpr JigWiring m517_jig{m517_relay_ports, m517_paths, m517_select_ports, m517_selects};
constexpr JigWiring m539_jig{m539_relay_ports, m539_paths, m539_select_ports, m539_selects};

// The meter-select lines of both boards: one port per meter, bit n for channel n, so that a
// meter's channels are its port's byte.
template <std::size_t N>
constexpr bool one_port_per_meter(const std::array<SelectLine, N>& selects,
                                  const std::array<std::uint16_t, 2>& ports) {
  // The meter's enum value picks the port, so the first port must be the DVM's and the second the
  // DAM's; {673, 2} for the DAM passes only as channel 2.
  for (const SelectLine& select : selects) {
    if (select.line.port != ports[static_cast<std::size_t>(select.meter)] ||
        select.line.bit != select.channel) {
      return false;
    }
  }
  return true;
}
static_assert(one_port_per_meter(m517_selects, m517_select_ports));
static_assert(one_port_per_meter(m539_selects, m539_select_ports));

// Each way's lines as bits of the relay bytes packed into one word, a byte each in the order of
// the relay ports: a way is closed when none of its bits is set. The routing is read after every
// port write that changes it, so it is read from one load of each relay byte.
template <std::size_t Ports, std::size_t Paths>
constexpr std::array<std::uint64_t, Paths> line_masks(const std::array<std::uint16_t, Ports>& ports,
                                                      const std::array<RelayPath, Paths>& paths) {
  // Eight bytes fill the 64 bits of a mask; a ninth port would shift beyond them.
  static_assert(Ports <= 8);
  std::array<std::uint64_t, Paths> masks{};
  for (std::size_t i = 0; i < Paths; ++i) {
    for (std::size_t line = 0; line < paths[i].line_count; ++line) {
      std::size_t byte = 0;
      // The search has no end test. The masks are constexpr, so a way with a port missing from the
      // list would index past the array during constant evaluation and fail to compile.
      while (ports[byte] != paths[i].lines[line].port) {
        ++byte;
      }
      // For the M-517, {749, 0} gives bit 8 * 1 + 0 = 8. The loop of channel 4 has two lines,
      // {736, 3} and {737, 3}, and so gets bits 27 and 35 in one mask.
      masks[i] |= std::uint64_t{1} << (8 * byte + paths[i].lines[line].bit);
    }
  }
  return masks;
}

constexpr auto m517_line_masks = line_masks(m517_relay_ports, m517_paths);
constexpr auto m539_line_masks = line_masks(m539_relay_ports, m539_paths);

bool bit_set(const SharedBench& state, Line line) {
  const unsigned latch = load(state.latches[line.port]);
  // The bit number is kept within 0 to 7, the width of a latch byte.
  return ((latch >> (line.bit & 7U)) & 1U) != 0;
}

// The way's calibration state plays no part here: the voltage follows from the channel's own
// settings, so a channel routed as unipolar but set as bipolar shows its bipolar output.
double meter_value(const SharedBench& state, Meter meter, int channel) {
  const ChannelSettings settings = channel_settings(state, channel);
  return meter == Meter::dam ? loop_current(traits_of(state.header.board), settings)
                             : voltage_output(reference_of(state), settings);
}

}  // namespace

const JigWiring& jig_of(Board board) {
  return board == Board::m539 ? m539_jig : m517_jig;
}

bool relay_closed(const SharedBench& state, Line line) {
  return !bit_set(state, line);
}

bool select_on(const SharedBench& state, Line line) {
  return bit_set(state, line);
}

const RelayPath* path_through(const JigWiring& jig, Line line) {
  for (const RelayPath& path : jig.paths) {
    // Only the first line_count entries are real. The second entry of a one-line way is filled
    // with zeros, and searching it would make {0, 0} match.
    const auto end = path.lines.begin() + path.line_count;
    if (std::find(path.lines.begin(), end, line) != end) {
      return &path;
    }
  }
  return nullptr;
}

Routing routing_of(const SharedBench& state) {
  const Board board = state.header.board;
  const JigWiring& jig = jig_of(board);
  // One bit for each channel the board has: six channels give (1 << 6) - 1 = 63, so select bits 6
  // and 7 are dropped there.
  const auto channels = static_cast<unsigned>((1U << traits_of(board).channels) - 1);
  Routing routing;
  for (std::size_t meter = 0; meter < routing.selected.size(); ++meter) {
    routing.selected[meter] =
        static_cast<std::uint8_t>(load(state.latches[jig.select_ports[meter]]) & channels);
  }
  std::uint64_t open_lines = 0;
  for (std::size_t byte = 0; byte < jig.relay_ports.size(); ++byte) {
    // Relay lines are active low, so a 1 in this word is an open line. The shift must follow the
    // same port order as line_masks.
    open_lines |= std::uint64_t{load(state.latches[jig.relay_ports[byte]])} << (8 * byte);
  }
  // The two mask arrays differ in size, 18 and 24, so the span in the first branch gives the
  // expression one common type.
  const std::span<const std::uint64_t> masks =
      board == Board::m539 ? std::span<const std::uint64_t>(m539_line_masks) : m517_line_masks;
  // Mask i belongs to path i. With 749 at 254 and the other relay bytes at 255, only bit 8 is
  // clear, so only path 0 passes and channel 0 is marked closed as unipolar voltage.
  for (std::size_t i = 0; i < masks.size(); ++i) {
    if ((open_lines & masks[i]) == 0) {
      const RelayPath& path = jig.paths[i];
      routing.closed[static_cast<std::size_t>(path.state)] |=
          static_cast<std::uint8_t>(1U << path.channel);
    }
  }
  return routing;
}

MeterReading read_meter(const SharedBench& state, Meter meter) {
  return read_meter(state, routing_of(state), meter);
}

// Taking the routing from the caller lets both meters be read from one set of loaded latches.
MeterReading read_meter(const SharedBench& state, const Routing& routing, Meter meter) {
  MeterReading result{meter};
  // Connections come out by channel first and then by state. The array holds two for each channel,
  // enough because a meter reaches at most the two voltage ways of a channel.
  for (int channel = 0; channel < most_channels; ++channel) {
    for (const CalibrationState way : calibration_states) {
      if (((routing.reaching(meter, way) >> channel) & 1U) != 0) {
        result.connections[result.connection_count++] = {channel, way};
      }
    }
  }
  if (result.connection_count == 0) {
    return result;
  }
  // With several ways connected the reading stays 0 and must not be used; the connections tell
  // which ways they are.
  if (result.connection_count > 1) {
    result.status = MeterStatus::several_connected;
    return result;
  }
  result.status = MeterStatus::reading;
  result.reading = rounded_reading(meter_value(state, meter, result.connections[0].channel));
  return result;
}

double rounded_reading(double value) {
  const double rounded = std::round(value / meter_resolution) * meter_resolution;
  // A small negative value rounds to minus zero, which equals 0; returning a plain 0 drops the
  // sign. For -0.00004 the quotient is about -0.4 and the result 0.
  return rounded == 0 ? 0 : rounded;
}

std::string reading_text(double reading) {
  char text[32];
  // Rounded before formatting, as printf alone would turn -0.00004 into "-0.0000".
  std::snprintf(text, sizeof text, "%.4f", rounded_reading(reading));
  return text;
}

std::string_view status_name(MeterStatus status) {
  // In the order of MeterStatus, whose value is the index.
  constexpr std::array<std::string_view, 3> names{"nothing_connected", "reading",
                                                  "several_connected"};
  return names[static_cast<std::size_t>(status)];
}

}  // namespace trimbench
