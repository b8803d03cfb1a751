/*
 * Checks the writes of a step from three sides: against the expected text, against a bench that
 * works out which channel and state they reach, and against the reading the screen asks for. The
 * first two call write_step_output directly, while the last goes through calibration_step, so that
 * screen and ports come from the same key.
 */
#include <gtest/gtest.h>

#include <string>

#include "calibration/testing/asks_check.h"
#include "calibration/testing/routing_check.h"
#include "m517_calibration/testing/program_run.h"
#include "m517_calibration/trim_program.h"

namespace trimbench::m517 {
namespace {

using testing::BenchRecordingBus;
using testing::writes_text;

// Three states on six channels make 18 cases. The current loop is paired with unipolar alone, the
// polarity that the A key gives it.
TEST(MeterRouting, WritesTheCodeThenRoutesTheMeterForEveryChannelAndState) {
  const struct {
    OutputKind output_kind;
    Polarity polarity;
    CalibrationState state;
  } states[] = {
      {OutputKind::voltage, Polarity::unipolar, CalibrationState::unipolar_voltage},
      {OutputKind::voltage, Polarity::bipolar, CalibrationState::bipolar_voltage},
      {OutputKind::current_loop, Polarity::unipolar, CalibrationState::current_loop},
  };
  for (const auto& c : states) {
    for (int channel = 0; channel <= last_channel; ++channel) {
      SCOPED_TRACE(std::string(step_writes_of(c.state, channel)));
      // A bus of its own for each case keeps the writes of earlier channels out of the comparison.
      BenchRecordingBus bus;
      PortIo io(bus);
      TrimState state;
      state.channel = channel;
      state.output_kind = c.output_kind;
      state.polarity = c.polarity;

      write_step_output(state, io);

      EXPECT_EQ(writes_text(bus.accesses()), step_writes_of(c.state, channel));
    }
  }
}

TEST(MeterRouting, EveryRoutingReachesItsChannelAndStateOnTheBench) {
  testing::expect_every_routing_reaches_its_meter<TrimState>(Board::m517, m517_channel_count,
                                                             write_step_output);
}

TEST(MeterRouting, TheBenchReadsFromTheWritesWhatTheScreenAsks) {
  testing::StepsOnBench<TrimState> steps(Board::m517, m517trim_identity);
  // Stands in for the key loop: it sets the pending key and runs one whole step.
  const auto press = [&steps](const std::string& key) {
    steps.program.state.key_text = key;
    calibration_step(steps.program);
  };
  testing::expect_every_state_read_as_the_screen_asks(steps, m517_channel_count, press, "+", "-");
}

}  // namespace
}  // namespace trimbench::m517
