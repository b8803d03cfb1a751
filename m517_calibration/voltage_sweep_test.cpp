/*
 * Runs the M-517 program with scripted keys and checks the voltage sweep from its first beep to
 * the calibration step that follows it. The expected beeps and port writes are built as one
 * string, so their order is checked as well as their values.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "m517_calibration/testing/program_run.h"

namespace trimbench::m517 {
namespace {

using testing::append_word;

// One code for each half volt from 0 to 5 V; 1 V scales to 819.2, is cut to 819 and gives 818.
const std::vector<int> unipolar_codes{0, 408, 818, 1227, 1637, 2047, 2456, 2866, 3275, 3685, 4095};
// The same from -5 to 5 V, so 0 V is the eleventh entry, 2047.
const std::vector<int> bipolar_codes{0,    203,  408,  613,  818,  1023, 1227,
                                     1432, 1637, 1842, 2047, 2251, 2456, 2661,
                                     2866, 3071, 3275, 3480, 3685, 3890, 4095};

// The codes are held by reference, so they must be vectors that outlive the case, as the two above
// do.
struct SweepCase {
  std::string_view keys;  // ending in F
  const std::vector<int>& codes;
  bool current_loop;
  int next_step_code;  // of channel 0, in the first step after the sweep
};

TEST(VoltageSweep, StepsEveryChannelThroughItsRangeWithABeepBeforeEachStep) {
  const SweepCase cases[] = {
      {"F", unipolar_codes, false, 4095},
      {"f", unipolar_codes, false, 4095},
      {"BF", bipolar_codes, false, 2048},
      {"AF", unipolar_codes, true, 4095},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.keys);
    M517Run run;
    run.terminal.type(c.keys).idle(2);
    run.run();

    std::string expected;
    for (int channel = 0; channel <= 5; ++channel) {
      append_word(expected, "beep beep");
      for (const int code : c.codes) {
        append_word(expected, "beep");
        append_word(expected, M517Run::whole_code_and_select(channel, code, c.current_loop));
      }
    }
    // The sweep leaves the channel past the last, so this step shows the wrap to 0. It writes the
    // calibration point, which for bipolar is 2048 and not the sweep's 2047.
    append_word(expected, M517Run::whole_code_and_select(0, c.next_step_code, c.current_loop));

    const std::string events = run.events_text(M517Run::code_or_select_port);
    // Drops the start-up writes and any steps before the sweep.
    EXPECT_EQ(events.substr(events.find("beep")), expected);
    // The last sweep step is still on row 20 after the following calibration step.
    EXPECT_EQ(testing::row_text(run.console.screen(), 20),
              "          D/A CHANNEL  5  OUT Voltage :  5.0000");
  }
}

}  // namespace
}  // namespace trimbench::m517
