/*
 * Checks the jig from port writes to displayed text. The routing tests write to a simulated bench
 * and read a meter from its state, so they cover latches, line masks and connections together. The
 * wiring lookup and the text formatting are tested directly, without a bench.
 */
#include "bench/jig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/simulated_bench.h"

namespace trimbench {
namespace {

TEST(JigTest, AMeterShowsWhenNothingOrMoreThanOneOutputReachesIt) {
  struct Case {
    const char* name;
    Board board;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    Meter meter;
    MeterStatus status;
    std::vector<Connection> connections;
  };
  // Relay bytes close a line with a 0 bit: 252 closes bits 0 and 1, and 0xf7 closes bit 3 alone.
  // The cases with one wire of a loop leave the other port at 255, so the way must count as open
  // although its channel is selected. In the clean end case all ways of 748 and 749 are closed,
  // but 672 selects only channel 0, which leaves its two voltage ways.
  const Case cases[] = {
      {"a fresh bench: all relays released",
       Board::m517,
       {},
       Meter::dvm,
       MeterStatus::nothing_connected,
       {}},
      {"relay closed, meter not selected",
       Board::m517,
       {{749, 254}, {672, 0}},
       Meter::dvm,
       MeterStatus::nothing_connected,
       {}},
      {"meter selected, relay open",
       Board::m517,
       {{749, 255}, {748, 255}, {672, 1}},
       Meter::dvm,
       MeterStatus::nothing_connected,
       {}},
      {"the loopback test's clean end closes every line of 748 and 749",
       Board::m517,
       {{748, 0}, {749, 0}, {672, 1}, {673, 0}},
       Meter::dvm,
       MeterStatus::several_connected,
       {{0, CalibrationState::unipolar_voltage}, {0, CalibrationState::bipolar_voltage}}},
      {"two channels selected",
       Board::m517,
       {{749, 252}, {748, 255}, {672, 3}},
       Meter::dvm,
       MeterStatus::several_connected,
       {{0, CalibrationState::unipolar_voltage}, {1, CalibrationState::unipolar_voltage}}},
      {"one wire of the loop of channel 4 only",
       Board::m517,
       {{736, 0xf7}, {737, 255}, {673, 16}},
       Meter::dam,
       MeterStatus::nothing_connected,
       {}},
      {"the first wire of the loop of channel 5 only",
       Board::m517,
       {{736, 0xfb}, {737, 255}, {673, 32}},
       Meter::dam,
       MeterStatus::nothing_connected,
       {}},
      {"the second wire of the loop of channel 5 only",
       Board::m517,
       {{736, 255}, {737, 0xfb}, {673, 32}},
       Meter::dam,
       MeterStatus::nothing_connected,
       {}},
      {"the M-539's loop and voltage lines are apart",
       Board::m539,
       {{674, 254}, {672, 255}, {640, 1}},
       Meter::dvm,
       MeterStatus::nothing_connected,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bench for each case, so that no latch carries over from the one before.
    SimulatedBench bench(c.board);
    for (const auto& [port, value] : c.writes) {
      bench.write(port, value);
    }
    const MeterReading reading = read_meter(bench.state(), c.meter);
    EXPECT_EQ(reading.status, c.status);
    // The array has a fixed size, so only the part in use is compared. The comparison depends on
    // order: lower channels first, and unipolar before bipolar within a channel.
    EXPECT_EQ(std::vector<Connection>(reading.connections.begin(),
                                      reading.connections.begin() +
                                          static_cast<std::ptrdiff_t>(reading.connection_count)),
              c.connections);
  }
}

TEST(JigTest, TheLinesThatLeadNowhereAreKnown) {
  const JigWiring& m517 = jig_of(Board::m517);
  // This is the second wire of the loop, so the lookup must search beyond a way's first line.
  const RelayPath* loop = path_through(m517, {737, 3});
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ((Connection{loop->channel, loop->state}),
            (Connection{4, CalibrationState::current_loop}));
  EXPECT_NE(path_through(m517, {749, 7}), nullptr);
  // Port 737 is wired only at bits 2 and 3 and port 750 not at all; a null result is the normal
  // answer for such lines.
  EXPECT_EQ(path_through(m517, {737, 0}), nullptr);
  EXPECT_EQ(path_through(m517, {750, 0}), nullptr);
  EXPECT_EQ(path_through(jig_of(Board::m539), {675, 4}), nullptr);
}

TEST(JigTest, TheVoltmeterReadsTheChannelAsItsJumperSetsItAndTheLoopIsAlwaysDriven) {
  struct Case {
    Jumper jumper;
    Meter meter;
    std::uint16_t channel_port;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> routing;
    double reading;
  };
  // Channel 2 at full scale, routed as unipolar voltage or as the current loop.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> voltage = {{749, 251}, {672, 4}};
  // 191 clears bit 6 of 748, the loop of channel 2, and 4 on 673 selects that channel for the
  // current meter. The voltage route does the same with 251, which clears bit 2 of 749, and 4 on
  // 672.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> loop = {{748, 191}, {673, 4}};
  const Case cases[] = {
      {Jumper::unipolar, Meter::dvm, 708, voltage, 4.9988},
      {Jumper::bipolar, Meter::dvm, 708, voltage, 4.9976},
      {Jumper::unipolar, Meter::dam, 708, loop, 4},
      {Jumper::bipolar, Meter::dam, 708, loop, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.jumper));
    SimulatedBench bench(Board::m517);
    // With the component errors cleared, the expected readings follow from the code and the range
    // alone.
    for (BenchChannel& channel : bench.state().channels) {
      channel.component_errors = {};
    }
    bench.state().channels[2].jumper = c.jumper;
    // 15 and 255 make code 4095. Unipolar that is 5 * 4095 / 4096 = 4.99878, shown as 4.9988;
    // bipolar it is 10 * 4095 / 4096 - 5 = 4.99756, shown as 4.9976.
    bench.write(c.channel_port, 15);
    bench.write(static_cast<std::uint16_t>(c.channel_port + 1), 255);
    for (const auto& [port, value] : c.routing) {
      bench.write(port, value);
    }
    const MeterReading reading = read_meter(bench.state(), c.meter);
    // An assertion that ends the test, since without a connection the reading would be a
    // meaningless 0.
    ASSERT_EQ(reading.status, MeterStatus::reading);
    EXPECT_DOUBLE_EQ(reading.reading, c.reading);
  }
}

TEST(JigTest, ReadingsShowFourDecimalsAndNoNegativeZero) {
  // The values sit around the rounding steps of 0.0001: -0.00004 is less than half a step and
  // loses its sign, -0.00006 is more and becomes one full step, and 4.00005 is a half step that
  // goes up.
  const std::pair<double, const char*> cases[] = {
      {4.998779296875, "4.9988"}, {-0.00004, "0.0000"}, {-0.00006, "-0.0001"},
      {10.00004, "10.0000"},      {4.00005, "4.0001"},  {0, "0.0000"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(reading_text(value), text) << value;
  }
}

}  // namespace
}  // namespace trimbench
