/*
 * Checks the calibration step at three depths. Typed keys run the whole program, whose last screen
 * is compared with a golden. A key put straight into key_text drives a single calibration_step,
 * after which the state, or the port writes and the screen, are read back. Timed scripts then run
 * the key loop over many passes and compare its screens with ones drawn afresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "calibration/testing/pass_screens.h"
#include "console/testing/scripted_terminal.h"
#include "m517_calibration/testing/program_run.h"
#include "m517_calibration/trim_program.h"

namespace trimbench::m517 {
namespace {

// The marker column follows from channel and state: 10 + 4 * channel in unipolar voltage, 8 + 4 *
// channel in bipolar, 42 + 2 * channel in the current loop. A++V ends on channel 2 in unipolar
// voltage, so 10 + 8 = 18; -B wraps to channel 5 in bipolar, so 8 + 20 = 28; B+++A ends on channel
// 3 in the current loop, so 42 + 6 = 48.
struct StepScreenCase {
  std::string_view keys;
  int marker_column;
  std::string_view screen;
};

// Each sequence comes from another state, so the golden also shows the old marker gone. The
// goldens start at row 9, below the title and menu.
const StepScreenCase step_screen_cases[] = {
    {"A++V", 18, R"(
          D/A CH =  2   Trim  VR 3 - 2   UNTILL DVM = 4.9988 V
    ─────────────☻──────────────────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒           ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM


          NOW TESTING VOLTAGE OUTPUT
          NOW TESTING UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3







)"},
    {"-B", 28, R"(
          D/A CH =  5   Trim  VR 6 - 1   UNTILL DVM = 0.0000 V
    ───────────────────────☻────────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒           ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM


          NOW TESTING VOLTAGE OUTPUT
          NOW TESTING BIPOLAR      JP9 - JP24 SHOULD BE SET TO 1-2







)"},
    {"B+++A", 48, R"(
          D/A CH =  3   Trim  VR 4 - 3   UNTILL DAM = 4.0000 mA
    ───────────────────────────────────────────☻────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒           ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM


          NOW TESTING CURRENT LOOP
          NOW TESTING UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3







)"},
};

TEST(CalibrationStep, ShowsTheStepScreenOfEachStateWithOneBlinkingMarker) {
  for (const StepScreenCase& c : step_screen_cases) {
    SCOPED_TRACE(c.keys);
    // A new run for each sequence starts on channel 0 in unipolar voltage, which the expected
    // channels count from.
    M517Run run;
    run.terminal.type(c.keys);
    run.run();

    M517Run::expect_screen_with_marker(run.console.screen(), c.screen, c.marker_column);
  }
}

struct KeyCase {
  std::string key;
  TrimState before;
  TrimState after;  // channel, output kind and polarity
};

TrimState state_of(int channel, OutputKind output_kind, Polarity polarity) {
  TrimState state;
  state.channel = channel;
  state.output_kind = output_kind;
  state.polarity = polarity;
  return state;
}

constexpr OutputKind voltage = OutputKind::voltage;
constexpr OutputKind current = OutputKind::current_loop;
constexpr Polarity uni = Polarity::unipolar;
constexpr Polarity bi = Polarity::bipolar;

// The rows that start on channel 6 show that the wrap comes after the key and needs no channel
// key: an empty key gives 0, - gives 5, and + goes through 7 to 0. The key of two characters, a
// zero byte and then +, has to match as a whole, so it leaves the channel alone. B in the current
// loop changes nothing, while A also sets the polarity to unipolar.
TEST(CalibrationStep, AppliesTheKeyThenWrapsTheChannel) {
  const KeyCase cases[] = {
      {"+", state_of(2, voltage, uni), state_of(3, voltage, uni)},
      {"=", state_of(2, voltage, uni), state_of(3, voltage, uni)},
      {"+", state_of(5, voltage, uni), state_of(0, voltage, uni)},
      {"-", state_of(0, voltage, uni), state_of(5, voltage, uni)},
      {"", state_of(6, voltage, uni), state_of(0, voltage, uni)},
      {"-", state_of(6, voltage, uni), state_of(5, voltage, uni)},
      {"+", state_of(6, voltage, uni), state_of(0, voltage, uni)},
      {"_", state_of(4, voltage, bi), state_of(4, voltage, bi)},
      {std::string{'\0', '+'}, state_of(1, voltage, uni), state_of(1, voltage, uni)},
      {"B", state_of(1, voltage, uni), state_of(1, voltage, bi)},
      {"b", state_of(1, voltage, uni), state_of(1, voltage, bi)},
      {"U", state_of(1, voltage, bi), state_of(1, voltage, uni)},
      {"u", state_of(1, voltage, bi), state_of(1, voltage, uni)},
      {"A", state_of(1, voltage, bi), state_of(1, current, uni)},
      {"a", state_of(1, voltage, uni), state_of(1, current, uni)},
      {"B", state_of(1, current, uni), state_of(1, current, uni)},
      {"V", state_of(1, current, uni), state_of(1, voltage, uni)},
      {"v", state_of(1, current, uni), state_of(1, voltage, uni)},
      {"E", state_of(3, voltage, bi), state_of(3, voltage, bi)},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("key \"" + c.key + "\" on channel " + std::to_string(c.before.channel));
    M517Run run;
    TrimProgram program{run.console, run.io, c.before};
    // Setting the key by hand leaves out the key loop, so just the channel and mode keys of the
    // step can act on it.
    program.state.key_text = c.key;

    calibration_step(program);

    EXPECT_EQ(program.state.channel, c.after.channel);
    EXPECT_EQ(program.state.output_kind, c.after.output_kind);
    EXPECT_EQ(program.state.polarity, c.after.polarity);
  }
}

TEST(CalibrationStep, TRunsTheDigitalIoTestBeforeTheRedrawAndRouting) {
  M517Run run;
  TrimProgram program{run.console, run.io};
  program.state.key_text = "T";

  calibration_step(program);

  // The writes after the test are those of channel 0 in unipolar voltage: code 4095 as 15 * 256 +
  // 255, three relay ports released with 255, then 255 - 1 = 254 on port 749 to close its relay,
  // and the meter select last.
  M517Run::expect_digital_io_test_then(
      run.bus.accesses(), "704=15 705=255 748=255 736=255 737=255 749=254 672=1 673=0");
  EXPECT_EQ(testing::row_text(run.console.screen(), 22),
            "                    ********   THE D/I/O IS GOOD   ************");
  // The step's title stands on the same screen as the verdict on row 22, so the redraw that
  // follows the test must leave that row as it is.
  EXPECT_EQ(testing::row_text(run.console.screen(), 17), "          NOW TESTING VOLTAGE OUTPUT");
}

// Most passes find the screen drawn from their state already and leave it as it stands; each
// gap of the script is one gathered sleep of about 250 passes, after which its key comes.
TEST(KeyLoopPasses, LeaveTheScreenAsADrawingAfreshWouldAtEverySeam) {
  struct Case {
    std::string_view name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*script)(testing::ScriptedTerminal& terminal);
    std::string_view row_9;  // at the end
  };
  const Case cases[] = {
      {"idle on the first step screen",
       [](testing::ScriptedTerminal& terminal) { terminal.idle(3); },
       "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V"},
      {"the channel, one step at a time and two typed ahead",
       [](testing::ScriptedTerminal& terminal) {
         // The channel goes from 0 to 1, then to 3 by the two keys typed together, then back to 2,
         // shown as VR 3.
         terminal.idle(1).type("+").idle(1).type("++").idle(1).type("-").idle(1);
       },
       "          D/A CH =  2   Trim  VR 3 - 2   UNTILL DVM = 4.9988 V"},
      {"the modes",
       [](testing::ScriptedTerminal& terminal) {
         // A drops the bipolar polarity that B chose, so V comes back to unipolar voltage and the
         // row ends on VR 1 - 2, not VR 1 - 1.
         terminal.idle(1).type("B").idle(1).type("A").idle(1).type("V").idle(1);
       },
       "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V"},
      {"the digital I/O test twice",
       [](testing::ScriptedTerminal& terminal) { terminal.idle(1).type("TT").idle(1); },
       "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V"},
      {"a test-all sequence abandoned",
       [](testing::ScriptedTerminal& terminal) {
         // The + moves to channel 1, yet the row names channel 0: the sequence starts from its own
         // channel, and the state of the abandoned step stays.
         terminal.idle(1).type("+").idle(1).type("L").idle(1).type("e").idle(2);
       },
       "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V"},
      {"the voltage sweep, after which the channel wraps",
       [](testing::ScriptedTerminal& terminal) { terminal.idle(1).type("+F").idle(2); },
       "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::PassRecord run = testing::expect_passes_as_drawn_afresh(
        Board::m517, m517trim_identity, run_m517trim, c.script);
    // The next line takes the last wait, which an empty record does not have, so this has to be a
    // fatal check.
    ASSERT_FALSE(run.at_waits.empty());
    EXPECT_EQ(testing::row_text(testing::screen_of(run.at_waits.back()), 9), c.row_9);
  }
}

}  // namespace
}  // namespace trimbench::m517
