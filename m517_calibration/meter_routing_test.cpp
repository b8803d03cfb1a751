/*
 * Checks the port writes that put a channel's code out and connect the meter to it. The first test
 * compares the exact sequence for every channel in each of the three calibration states. The other
 * two hand write_step_output, or whole calibration steps, to shared bench checks, which look at
 * where the routing leads and what the meter reads, not at the literal port values.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "calibration/testing/asks_check.h"
#include "calibration/testing/routing_check.h"
#include "m517_calibration/testing/program_run.h"
#include "m517_calibration/trim_program.h"

namespace trimbench::m517 {
namespace {

using testing::BenchRecordingBus;
using testing::writes_text;

// One state, and all the writes that write_step_output makes for it, in order.
struct RoutingCase {
  OutputKind output_kind;
  Polarity polarity;
  int channel;
  std::string_view writes;  // the channel's code, then the jig's relays and meter select
};

constexpr OutputKind voltage = OutputKind::voltage;
constexpr OutputKind current = OutputKind::current_loop;
constexpr Polarity uni = Polarity::unipolar;
constexpr Polarity bi = Polarity::bipolar;

// In the row for bipolar channel 2, code 2048 goes out as 8 and 0, the ports 749, 736 and 737 are
// released, and 748 gets 255 - 1 = 254. On the current loop, 750 gets 255, as no relay bit is
// taken off, and the channel's line follows: 255 - 16 = 239 on 748 for channel 0. Channels 4 and 5
// use the low ports, which are released and then both written again, with 255 - 251 = 4 for
// channel 4.
constexpr RoutingCase routing_cases[] = {
    {voltage, uni, 0, "704=15 705=255 748=255 736=255 737=255 749=254 672=1 673=0"},
    {voltage, uni, 1, "706=15 707=255 748=255 736=255 737=255 749=253 672=2 673=0"},
    {voltage, uni, 2, "708=15 709=255 748=255 736=255 737=255 749=251 672=4 673=0"},
    {voltage, uni, 3, "710=15 711=255 748=255 736=255 737=255 749=247 672=8 673=0"},
    {voltage, uni, 4, "712=15 713=255 748=255 736=255 737=255 749=239 672=16 673=0"},
    {voltage, uni, 5, "714=15 715=255 748=255 736=255 737=255 749=223 672=32 673=0"},
    {voltage, bi, 0, "704=8 705=0 748=255 736=255 737=255 749=191 672=1 673=0"},
    {voltage, bi, 1, "706=8 707=0 748=255 736=255 737=255 749=127 672=2 673=0"},
    {voltage, bi, 2, "708=8 709=0 749=255 736=255 737=255 748=254 672=4 673=0"},
    {voltage, bi, 3, "710=8 711=0 749=255 736=255 737=255 748=253 672=8 673=0"},
    {voltage, bi, 4, "712=8 713=0 749=255 736=255 737=255 748=251 672=16 673=0"},
    {voltage, bi, 5, "714=8 715=0 749=255 736=255 737=255 748=247 672=32 673=0"},
    {current, uni, 0, "704=15 705=255 748=255 749=255 750=255 748=239 736=255 737=255 673=1 672=0"},
    {current, uni, 1, "706=15 707=255 748=255 749=255 750=255 748=223 736=255 737=255 673=2 672=0"},
    {current, uni, 2, "708=15 709=255 748=255 749=255 750=255 748=191 736=255 737=255 673=4 672=0"},
    {current, uni, 3, "710=15 711=255 748=255 749=255 750=255 748=127 736=255 737=255 673=8 672=0"},
    {current, uni, 4,
     "712=15 713=255 748=255 749=255 750=255 737=4 736=255 737=255 736=4 737=4 673=16 672=0"},
    {current, uni, 5,
     "714=15 715=255 748=255 749=255 750=255 737=8 736=255 737=255 736=8 737=8 673=32 672=0"},
};

// The order is part of the expectation: the other relay ports are released before the chosen one
// is written, so that two routes are not closed together.
TEST(MeterRouting, WritesTheCodeThenRoutesTheMeterForEveryChannelAndState) {
  for (const RoutingCase& c : routing_cases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel) + ", kind " +
                 std::to_string(static_cast<int>(c.output_kind)) + ", polarity " +
                 std::to_string(static_cast<int>(c.polarity)));
    // A new bus for each case keeps the writes of earlier cases out of the comparison.
    BenchRecordingBus bus;
    PortIo io(bus);
    TrimState state;
    state.channel = c.channel;
    state.output_kind = c.output_kind;
    state.polarity = c.polarity;

    // Called on a state built by hand, so neither keys nor screen take part.
    write_step_output(state, io);

    EXPECT_EQ(writes_text(bus.accesses()), c.writes);
  }
}

// The function under test is passed itself, so the code and the routing are judged together, as a
// step writes them.
TEST(MeterRouting, EveryRoutingReachesItsChannelAndStateOnTheBench) {
  testing::expect_every_routing_reaches_its_meter<TrimState>(Board::m517, m517_channel_count,
                                                             write_step_output);
}

TEST(MeterRouting, TheBenchReadsFromTheWritesWhatTheScreenAsks) {
  testing::StepsOnBench<TrimState> steps(Board::m517, m517trim_identity);
  // Does what the key loop does for one key: puts the text into the state and runs a step. Screen
  // and port writes then come from the same state, which the comparison between them needs.
  const auto press = [&steps](const std::string& key) {
    steps.program.state.key_text = key;
    calibration_step(steps.program);
  };
  // In channel_keys + is the next channel and - the previous one.
  testing::expect_every_state_read_as_the_screen_asks(steps, m517_channel_count, press, "+", "-");
}

}  // namespace
}  // namespace trimbench::m517
