#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calibration/testing/asks_check.h"
#include "calibration/testing/routing_check.h"
#include "m539_calibration/testing/program_run.h"
#include "m539_calibration/trim_program.h"

namespace trimbench::m539 {
namespace {

using testing::BenchRecordingBus;
using StepsOnBench = testing::StepsOnBench<TrimState>;
using testing::writes_text;

constexpr OutputKind voltage = OutputKind::voltage;
constexpr OutputKind current = OutputKind::current_loop;
constexpr Polarity uni = Polarity::unipolar;
constexpr Polarity bi = Polarity::bipolar;

TEST(MeterRouting, SwitchesTheChannelsRelayLineAndMeterForEveryChannelAndMode) {
  const struct {
    OutputKind output_kind;
    Polarity polarity;
    CalibrationState state;
  } modes[] = {
      {voltage, uni, CalibrationState::unipolar_voltage},
      {voltage, bi, CalibrationState::bipolar_voltage},
      {current, uni, CalibrationState::current_loop},
  };
  for (const auto& c : modes) {
    TrimState state;
    state.output_kind = c.output_kind;
    state.polarity = c.polarity;
    for (state.channel = 0; state.channel <= last_channel; ++state.channel) {
      SCOPED_TRACE(std::string(M539Run::routing_of(c.state, state.channel)));
      BenchRecordingBus bus;
      PortIo io(bus);
      route_meter(state, io);
      EXPECT_EQ(writes_text(bus.accesses()), M539Run::routing_of(c.state, state.channel));
    }
  }
}

TEST(MeterRouting, EveryRoutingReachesItsChannelAndStateOnTheBench) {
  testing::expect_every_routing_reaches_its_meter<TrimState>(Board::m539, m539_channel_count,
                                                             route_meter);
}

// A key as the key loop leaves it: an extended key's scan code in scan_text as well.
void press(StepsOnBench& steps, const std::string& key) {
  steps.program.state.key_text = key;
  // The state outlives the press, so scan_text is set on every call: a plain key or the empty
  // string clears what an earlier arrow left.
  steps.program.state.scan_text = key.size() == 2 && key[0] == '\0' ? key.substr(1) : "";
  calibration_step(steps.program);
}

TEST(MeterRouting, TheBenchReadsFromTheWritesWhatTheScreenAsks) {
  StepsOnBench steps(Board::m539, m539_identity);
  testing::expect_every_state_read_as_the_screen_asks(
      steps, m539_channel_count, [&steps](const std::string& key) { press(steps, key); },
      std::string("\0M", 2), std::string("\0K", 2));
}

// Where the code is not the calibration point's, or its target would need the other reference,
// the writes cannot tell what the program asks, and the bench claims no target: after R the 5 V
// point is code 2048, which is 2.5 V on the 5 V reference; after C the set point's.
TEST(MeterRouting, TheBenchClaimsATargetOnlyForTheCalibrationPointOnItsReference) {
  const struct {
    std::string name;
    std::vector<std::string> keys;
    int reference;
    CalibrationState state;
    std::uint16_t code;
    bool target;
  } cases[] = {
      {"unipolar", {}, 5, CalibrationState::unipolar_voltage, 4095, true},
      {"unipolar on the 10 V reference, before R",
       {},
       10,
       CalibrationState::unipolar_voltage,
       4095,
       false},
      {"the 5 V point after R", {"R"}, 10, CalibrationState::unipolar_voltage, 2048, false},
      // Twenty-five steps of 0.1 in single precision fall just short of 2.5.
      {"a set point of 2.5 V after C",
       [] {
         std::vector<std::string> keys{"C"};
         keys.insert(keys.end(), 25, "+");
         return keys;
       }(),
       5, CalibrationState::unipolar_voltage, 2047, false},
      {"bipolar after R", {"R", "B"}, 10, CalibrationState::bipolar_voltage, 2048, true},
      {"bipolar at -0.1 V after C",
       {"B", "C", "-"},
       5,
       CalibrationState::bipolar_voltage,
       2007,
       false},
      {"the loop", {"A"}, 5, CalibrationState::current_loop, 0, true},
      {"the loop at 0.1 V after C", {"A", "C", "+"}, 5, CalibrationState::current_loop, 82, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepsOnBench steps(Board::m539, m539_identity);
    apply_setting(steps.bench.state(), ReferenceSetting{c.reference});
    press(steps, "");
    for (const std::string& key : c.keys) {
      press(steps, key);
    }
    const std::optional<ProgramAsks> asks = program_asks(steps.bench.state());
    ASSERT_TRUE(asks);
    EXPECT_EQ(asks->state, c.state);
    EXPECT_EQ(asks->code, c.code);
    EXPECT_EQ(asks->target.has_value(), c.target);
  }
}

}  // namespace
}  // namespace trimbench::m539
