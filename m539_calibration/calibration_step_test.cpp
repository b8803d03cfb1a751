/*
 * Checks the calibration step from three sides: the whole screen after a run of keys, the state
 * after a single key, and the port writes and rows left by the digital I/O test. The single-key
 * cases and the T test call calibration_step directly on a program they set up, so no start-up
 * writes or key loop come into them. The screen cases run the full program, and the last test
 * plays whole scripts and compares the screen its passes leave with one drawn afresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "calibration/testing/pass_screens.h"
#include "m539_calibration/testing/program_run.h"
#include "m539_calibration/trim_program.h"
#include "text/conversions.h"

namespace trimbench::m539 {
namespace {

const Key right = extended_key(scan_code::right);
const Key left = extended_key(scan_code::left);

// marker_column follows from the mode and the channel c: 8 + 4c for bipolar, 10 + 4c for unipolar
// and 42 + 2c for the current loop. Channel 3 unipolar gives 22, channel 7 bipolar 36 and channel
// 4 in the loop 50.
struct StepScreenCase {
  std::string_view name;
  std::vector<Key> keys;
  int marker_column;
  std::string_view screen;  // from row 9, below the title and menu
};

// Each sequence comes from another state, so the golden also shows the old marker gone.
const StepScreenCase step_screen_cases[] = {
    {"unipolar voltage, channel 3",
     {character_key('A'), right, right, right, character_key('V')},
     22,
     R"(
          D/A CH =  3   Trim  VR 4 - 2   UNTILL DVM = 4.9988 V
    ─────────────────☻──────────────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒   ░ ░ ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM

       NOTE :
          NOW CALIBRATION VOLTAGE OUTPUT
          NOW CALIBRATION UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3


     Connect DVM (DC Voltage Meter) to Analog output Channel: 3
      Analog Output Voltaege : 5.00000 V HighByte: 15   LowByte:  255



)"},
    {"bipolar voltage, channel 7",
     {left, character_key('B')},
     36,
     R"(
          D/A CH =  7   Trim  VR 8 - 1   UNTILL DVM = 0.0000 V
    ───────────────────────────────☻────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒   ░ ░ ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM

       NOTE :
          NOW CALIBRATION VOLTAGE OUTPUT
          NOW CALIBRATION BIPOLAR      JP9 - JP24 SHOULD BE SET TO 1-2


     Connect DVM (DC Voltage Meter) to Analog output Channel: 7
      Analog Output Voltaege : 0.00000 V HighByte:  8   LowByte:    0



)"},
    {"current loop, channel 4",
     {character_key('B'), right, right, right, right, character_key('A')},
     50,
     R"(
          D/A CH =  4   Trim  VR 5 - 3   UNTILL DAM = 4.0000 mA
    ─────────────────────────────────────────────☻──────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒   ░ ░ ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM

       NOTE :
          NOW CALIBRATION CURRENT LOOP
          NOW CALIBRATION UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3


     Connect DAM (DC Current Meter) to Analog output Channel: 4
      Current Loop (4~20mA) : 4.00000 mA HighByte:  0   LowByte:    0



)"},
};

TEST(CalibrationStep, ShowsTheStepScreenOfEachModeWithTheMarkerHighlightedOnTheMonochromeScreen) {
  for (const StepScreenCase& c : step_screen_cases) {
    SCOPED_TRACE(c.name);
    M539Run run;
    // The keys are all queued first; without a Q the run ends when they are used up, and the last
    // step's screen is the one compared.
    for (const Key& key : c.keys) {
      run.terminal.press(key);
    }
    run.run();

    M539Run::expect_screen_with_marker(run.console.screen(), c.screen, c.marker_column);
  }
}

// The defaults are the values a new program starts with, so a row names only the fields that
// differ. Rows are filled by position, so the order of the fields matters.
struct Selection {
  int channel;
  OutputKind output_kind;
  Polarity polarity;
  float full_scale = 5;
  bool use_set_point = false;
  float set_point = 0;
};

constexpr OutputKind voltage = OutputKind::voltage;
constexpr OutputKind current = OutputKind::current_loop;
constexpr Polarity uni = Polarity::unipolar;
constexpr Polarity bi = Polarity::bipolar;

// One pass of the key loop with the key, on a program in the state given.
TrimState after_step(const std::string& key, const Selection& before) {
  // full_scale and use_set_point are not taken from before: they start at the program's own 5 and
  // false, as the before rows have them.
  M539Run run;
  TrimProgram program{run.console, run.io};
  program.state.channel = before.channel;
  program.state.output_kind = before.output_kind;
  program.state.polarity = before.polarity;
  program.state.set_point = before.set_point;
  program.state.key_text = key;
  // Characters count from 1, so an arrow's text of NUL and M gives M, while a typed M has no
  // second character and gives an empty text that matches no arrow.
  program.state.scan_text = substring(key, 2, 1);
  calibration_step(program);
  return program.state;
}

TEST(CalibrationStep, AppliesTheKeyThenWrapsTheChannel) {
  struct KeyCase {
    // Holds the NUL that starts an extended key's text; made from a plain literal it would stop
    // there and be empty.
    std::string key;
    Selection before;
    Selection after;
  };
  const std::string right_arrow = right.text;
  const std::string left_arrow = left.text;
  // A minus at 0 V unipolar goes to -0.1 and is brought back to 0, so that row expects no change.
  // The bipolar row spells out 0.5F - 0.1F as the step computes it, because the set points are
  // compared exactly.
  const KeyCase cases[] = {
      {right_arrow, {6, voltage, uni}, {7, voltage, uni}},
      {right_arrow, {7, voltage, uni}, {0, voltage, uni}},
      {left_arrow, {0, voltage, bi}, {7, voltage, bi}},
      {left_arrow, {3, current, uni}, {2, current, uni}},
      // Only the arrows move the channel: not the letters of their scan codes, not + and -.
      {"M", {3, voltage, uni}, {3, voltage, uni}},
      {"K", {3, voltage, uni}, {3, voltage, uni}},
      {"+", {3, voltage, uni}, {3, voltage, uni, 5, false, 0.1F}},
      {"=", {3, voltage, uni}, {3, voltage, uni, 5, false, 0.1F}},
      {"-", {3, voltage, uni}, {3, voltage, uni}},
      {"-", {3, voltage, bi, 5, false, 0.5F}, {3, voltage, bi, 5, false, 0.5F - 0.1F}},
      {"_", {3, voltage, bi, 5, false, 0.5F}, {3, voltage, bi, 5, false, 0.5F}},
      {std::string{'\0', 'H'}, {3, voltage, uni}, {3, voltage, uni}},
      // A completed test-all sequence leaves the channel one past the last.
      {"", {8, current, uni}, {0, current, uni}},
      {"B", {1, voltage, uni}, {1, voltage, bi}},
      {"b", {1, voltage, uni}, {1, voltage, bi}},
      {"U", {1, voltage, bi}, {1, voltage, uni}},
      {"u", {1, voltage, bi}, {1, voltage, uni}},
      {"A", {1, voltage, bi}, {1, current, uni}},
      {"a", {1, voltage, uni}, {1, current, uni}},
      {"B", {1, current, uni}, {1, current, uni}},
      {"V", {1, current, uni}, {1, voltage, uni}},
      {"v", {1, current, uni}, {1, voltage, uni}},
      {"R", {1, voltage, uni}, {1, voltage, uni, 10}},
      {"r", {1, voltage, uni}, {1, voltage, uni, 10}},
      {"C", {1, voltage, uni}, {1, voltage, uni, 5, true}},
      {"c", {1, voltage, uni}, {1, voltage, uni, 5, true}},
      {"E", {2, voltage, bi}, {2, voltage, bi}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("key \"" + c.key + "\" on channel " + std::to_string(c.before.channel));
    const TrimState state = after_step(c.key, c.before);
    // Every field is compared, so a key that also moves another one fails: A from bipolar must
    // change both the output kind and the polarity, and B in the current loop neither.
    EXPECT_EQ(state.channel, c.after.channel);
    EXPECT_EQ(state.output_kind, c.after.output_kind);
    EXPECT_EQ(state.polarity, c.after.polarity);
    EXPECT_EQ(state.full_scale, c.after.full_scale);
    EXPECT_EQ(state.use_set_point, c.after.use_set_point);
    EXPECT_EQ(state.set_point, c.after.set_point);
  }
}

TEST(CalibrationStep, TRunsTheDigitalIoTestWhoseVerdictTheReadoutsCover) {
  M539Run run;
  TrimProgram program{run.console, run.io};
  program.state.key_text = "T";

  // Called without the key loop, so the bus holds just this pass: the digital I/O test, run while
  // the key is applied, then code 4095 as 15 and 255, and the routing of channel 0.
  calibration_step(program);

  // On the M-539's own ports, then the channel and the meter.
  M539Run::expect_digital_io_test_then(
      run.bus.accesses(), "704=15 705=255 673=255 674=255 674=255 672=253 640=1 641=0");
  const Screen& screen = run.console.screen();
  // Row 20 lies between the step's notes and its row 21, so the test's sixteen marks stay there,
  // while row 22 holds the readout drawn after the test.
  EXPECT_EQ(testing::row_text(screen, 20),
            "          O   O   O   O   O   O   O   O   O   O   O   O   O   O   O   O");
  EXPECT_EQ(testing::row_text(screen, 22),
            "      Analog Output Voltaege : 5.00000 V HighByte: 15   LowByte:  255");
  EXPECT_EQ(run.terminal.bells, 1);
}

// Most passes find the screen drawn from their state already and leave it as it stands; each
// gap of the script is one gathered sleep of about 250 passes, after which its key comes.
TEST(KeyLoopPasses, LeaveTheScreenAsADrawingAfreshWouldAtEverySeam) {
  struct Case {
    std::string_view name;
    void (*script)(testing::ScriptedTerminal& terminal);
    std::string_view row_22;  // at the end
  };
  const Case cases[] = {
      {"idle on the first step screen",
       [](testing::ScriptedTerminal& terminal) { terminal.idle(3); },
       "      Analog Output Voltaege : 5.00000 V HighByte: 15   LowByte:  255"},
      {"the set point, one step at a time and two typed ahead",
       [](testing::ScriptedTerminal& terminal) {
         // Three plus keys and one minus leave 0.2 V; code 164 is that share of the range, 0.2 / 5
         // of 4095, rounded from 163.8.
         terminal.idle(1).type("C").idle(1).type("+").idle(1).type("++").idle(1).type("-").idle(1);
       },
       "      Analog Output Voltaege : 0.20000 V HighByte:  0   LowByte:  164"},
      {"the channel and the modes",
       [](testing::ScriptedTerminal& terminal) {
         // Right, right and left end on channel 1. A then turns bipolar back to unipolar, and the
         // loop's calibration point of 4 mA is code 0 although R has raised the full scale to 10.
         terminal.idle(1).press(right).idle(1).press(right).press(left).type("B").idle(1);
         terminal.type("R").idle(1).type("A").idle(1);
       },
       "      Current Loop (4~20mA) : 4.00000 mA HighByte:  0   LowByte:    0"},
      {"the digital I/O test twice, whose verdict the readouts cover",
       [](testing::ScriptedTerminal& terminal) { terminal.idle(1).type("TT").idle(1); },
       "      Analog Output Voltaege : 5.00000 V HighByte: 15   LowByte:  255"},
      {"a test-all sequence abandoned",
       [](testing::ScriptedTerminal& terminal) {
         terminal.idle(1).press(right).idle(1).type("L").idle(1).type("E").idle(2);
       },
       "      Analog Output Voltaege : 5.00000 V HighByte: 15   LowByte:  255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::PassRecord run =
        testing::expect_passes_as_drawn_afresh(Board::m539, m539_identity, run_m539, c.script);
    // Calling back() on an empty list is undefined, so the test stops here first.
    ASSERT_FALSE(run.at_waits.empty());
    EXPECT_EQ(testing::row_text(testing::screen_of(run.at_waits.back()), 22), c.row_22);
  }
}

}  // namespace
}  // namespace trimbench::m539
