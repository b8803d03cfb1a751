#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "m539_calibration/testing/program_run.h"
#include "m539_calibration/trim_program.h"

namespace trimbench::m539 {
namespace {

using testing::writes_text;

// The sum of the set point's steps of 0.1, in single precision as the program adds them.
float steps_of_a_tenth(int count) {
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += 0.1F;
  }
  return sum;
}

struct KeyRun {
  char key;
  std::size_t count;
};

std::string key_runs(std::initializer_list<KeyRun> runs) {
  std::string keys;
  for (const KeyRun& run : runs) {
    keys.append(run.count, run.key);
  }
  return keys;
}

bool channel_0_port(std::uint16_t port) {
  return port == board_base || port == board_base + 1;
}

struct SetPointCase {
  std::string_view name;
  std::string keys;  // each one pass of the key loop on channel 0
  float set_point;
  std::string_view code_writes;  // to channel 0
  std::string_view readouts;     // row 22
};

TEST(SetPoint, StepsByATenthWithinItsLimitsAndReachesTheBoardAsTheNearestWholeCode) {
  const SetPointCase cases[] = {
      {"fifty + after C", key_runs({{'C', 1}, {'+', 50}}), steps_of_a_tenth(50), "704=15 705=255",
       "      Analog Output Voltaege : 5.00000 V HighByte: 15   LowByte:  255"},
      {"the 51st + stops just below full scale", key_runs({{'C', 1}, {'+', 51}}), 5 - 0.0001F,
       "704=15 705=255", "      Analog Output Voltaege : 4.99990 V HighByte: 15   LowByte:  255"},
      {"- at 0", "C-", 0, "704=0 705=0",
       "      Analog Output Voltaege : 0.00000 V HighByte:  0   LowByte:    0"},
      {"bipolar, down to the lower limit", key_runs({{'C', 1}, {'B', 1}, {'-', 51}}), -5,
       "704=0 705=0", "      Analog Output Voltaege :-5.00000 V HighByte:  0   LowByte:    0"},
      // 4095.96 used to reach the board as 15 and 0: the low part's carry was lost.
      {"bipolar, up to the upper limit", key_runs({{'C', 1}, {'B', 1}, {'+', 51}}), 5 - 0.0001F,
       "704=15 705=255", "      Analog Output Voltaege : 4.99990 V HighByte: 15   LowByte:  255"},
      // The 5 V calibration point is code 2047.5 of the 10 V scale; it used to reach the board
      // as 7 and 0, about 4.4 V.
      {"R, unipolar calibration point", "R", 0, "704=8 705=0",
       "      Analog Output Voltaege : 5.00000 V HighByte:  8   LowByte:    0"},
      {"R, bipolar, down to -10: the readout is too wide",
       key_runs({{'R', 1}, {'C', 1}, {'B', 1}, {'-', 101}}), -10, "704=0 705=0",
       "      Analog Output Voltaege :%-10.00000 V HighByte:  0   LowByte:    0"},
      {"R, unipolar, up to the upper limit", key_runs({{'R', 1}, {'C', 1}, {'+', 101}}),
       10 - 0.0001F, "704=15 705=255",
       "      Analog Output Voltaege : 9.99990 V HighByte: 15   LowByte:  255"},
      // These steps land on 10.0 exactly, where only the limit's equality holds it back.
      {"R, bipolar, steps landing on full scale exactly",
       key_runs({{'C', 1}, {'B', 1}, {'-', 51}, {'+', 100}, {'R', 1}, {'+', 50}}), 10 - 0.0001F,
       "704=15 705=255", "      Analog Output Voltaege : 9.99990 V HighByte: 15   LowByte:  255"},
      {"the current loop shows the current", key_runs({{'C', 1}, {'A', 1}, {'+', 10}}),
       steps_of_a_tenth(10), "704=3 705=51",
       "      Current Loop (4~20mA) : 7.20000 mA HighByte:  3   LowByte:   51"},
      {"without C the set point is kept but not output", key_runs({{'+', 10}, {'B', 1}}),
       steps_of_a_tenth(10), "704=8 705=0",
       "      Analog Output Voltaege : 0.00000 V HighByte:  8   LowByte:    0"},
  };
  for (const SetPointCase& c : cases) {
    SCOPED_TRACE(c.name);
    M539Run run;
    TrimProgram program{run.console, run.io};
    for (const char key : c.keys) {
      program.state.key_text = std::string(1, key);
      calibration_step(program);
    }
    run.bus.clear();
    program.state.key_text.clear();
    calibration_step(program);

    EXPECT_EQ(program.state.set_point, c.set_point);
    EXPECT_EQ(writes_text(run.bus.accesses(), channel_0_port), c.code_writes);
    EXPECT_EQ(testing::row_text(run.console.screen(), 22), c.readouts);
  }
}

}  // namespace
}  // namespace trimbench::m539
