#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "calibration/testing/caught_keys.h"
#include "m539_calibration/testing/program_run.h"

namespace trimbench::m539 {
namespace {

using testing::append_word;
using testing::CaughtAt;

constexpr std::size_t hold_polls = 5000;
constexpr std::size_t pass_polls = 8 * hold_polls;

enum class Mode { unipolar, bipolar, current_loop };

// The code and meter select of one step without C: 5 V unipolar, 0 V bipolar, 4 mA.
std::string step_writes(int channel, Mode mode) {
  switch (mode) {
    case Mode::unipolar:
      return M539Run::code_and_select(channel, 15, 255, false);
    case Mode::bipolar:
      return M539Run::code_and_select(channel, 8, 0, false);
    case Mode::current_loop:
      break;
  }
  return M539Run::code_and_select(channel, 0, 0, true);
}

// Rows 9 to 25, below the title and menu.
constexpr std::string_view meter_prompt_screen = R"(
        **    PLEASE CHANGE DVM TO DAM THEN PRESS < ENTER >    **?
    ───────────────────────────────☻────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒   ░ ░ ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM

       NOTE :
          NOW CALIBRATION VOLTAGE OUTPUT
          NOW CALIBRATION BIPOLAR      JP9 - JP24 SHOULD BE SET TO 1-2


     Connect DVM (DC Voltage Meter) to Analog output Channel: 7
      Analog Output Voltaege : 0.00000 V HighByte:  8   LowByte:    0



)";

TEST(TestAll, RunsThreePassesOverEightChannelsWithPromptsBetweenAndEndsWithTheDigitalIoTest) {
  M539Run run;
  M539Run::type_whole_test_all(run.terminal);
  run.run();

  // Start-up at 0 V and the step that read the L come first, both on channel 0.
  std::string expected = M539Run::code_and_select(0, 0, 0, false);
  append_word(expected, step_writes(0, Mode::unipolar));
  for (const Mode mode : {Mode::unipolar, Mode::bipolar, Mode::current_loop}) {
    for (int channel = 0; channel <= 7; ++channel) {
      append_word(expected, step_writes(channel, mode));
    }
  }
  EXPECT_EQ(testing::writes_text(run.bus.accesses(), M539Run::code_or_select_port), expected);

  ASSERT_NO_FATAL_FAILURE(M539Run::expect_two_highlighted_prompts(run.terminal.prompt_screens));
  EXPECT_EQ(testing::row_text(run.terminal.prompt_screens[0], 9),
            "        * PLEASE CHANGE JUMPER JP9-JP24 THEN PRESS <ENTER> *?");
  EXPECT_EQ(testing::full_screen_text(run.terminal.prompt_screens[1]),
            M539Run::screen_below_menu(meter_prompt_screen));

  // The verdict stands over the readouts until the next step prints them again.
  M539Run::expect_sequence_end(
      run.console.screen(), "      Current Loop  ********   THE D/I/O IS GOOD   ************     0",
      run.bus.accesses());
}

// Rows 9 to 25 of the main screen drawn again over the bipolar pass.
constexpr std::string_view escaped_screen = R"(
        * D/A CH =  2   Trim  VR 3 - 1   UNTILL DVM = 0.0000 V
    ───────────☻────────────────────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒   ░ ░ ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM

       NOTE :
          NOW CALIBRATION VOLTAGE OUTPUT
          NOW CALIBRATION BIPOLAR      JP9 - JP24 SHOULD BE SET TO 1-2


     Connect DVM (DC Voltage Meter) to Analog output Channel: 2
      Analog Output Voltaege : 0.00000 V HighByte:  8   LowByte:    0



)";

TEST(TestAll, EDuringABipolarHoldReturnsToTheMainScreenOnThatChannel) {
  M539Run run;
  run.terminal.type("L").idle(pass_polls).type("\n").idle(2 * hold_polls + 100).type("E").idle(2);
  run.run();

  const std::string writes = testing::writes_text(run.bus.accesses(), M539Run::code_or_select_port);
  // The step of the hold, the main screen's refresh and the key loop's next step.
  const std::string bipolar_2 = step_writes(2, Mode::bipolar);
  EXPECT_TRUE(writes.ends_with(bipolar_2 + " " + bipolar_2 + " " + bipolar_2)) << writes;
  EXPECT_TRUE(
      std::none_of(run.bus.accesses().begin(), run.bus.accesses().end(), M539Run::digital_io_port));
  EXPECT_EQ(run.terminal.prompt_screens.size(), 1U);
  EXPECT_EQ(testing::full_screen_text(run.console.screen()),
            M539Run::screen_below_menu(escaped_screen));
  EXPECT_EQ(testing::highlighted_columns(run.console.screen(), 10), "16");
}

TEST(TestAll, AKeyCaughtByTheLastPollOfAHoldActsInTheNextStep) {
  struct CaughtCase {
    std::string_view name;
    Key key;          // caught by the last poll of channel 0's hold
    Mode later_mode;  // of channels 1 to 3
  };
  const CaughtCase cases[] = {
      // The hold does not take the scan code, so an arrow moves no channel in the sequence.
      {"right arrow", extended_key(scan_code::right), Mode::unipolar},
      {"B", character_key('B'), Mode::bipolar},
  };
  for (const CaughtCase& c : cases) {
    SCOPED_TRACE(c.name);
    M539Run run;
    // The script ends on the last poll of channel 3's hold.
    run.terminal.type("L").idle(hold_polls - 1).press(c.key).idle(3 * hold_polls);
    run.run();

    std::string expected = M539Run::code_and_select(0, 0, 0, false);
    append_word(expected, step_writes(0, Mode::unipolar));
    append_word(expected, step_writes(0, Mode::unipolar));
    for (int channel = 1; channel <= 3; ++channel) {
      append_word(expected, step_writes(channel, c.later_mode));
    }
    EXPECT_EQ(testing::writes_text(run.bus.accesses(), M539Run::code_or_select_port), expected);
  }
}

// The keys of the table below, each a character; < and > stand for the arrows.
Key key_of(char key) {
  if (key == '<') {
    return extended_key(scan_code::left);
  }
  if (key == '>') {
    return extended_key(scan_code::right);
  }
  return character_key(static_cast<std::uint8_t>(key));
}

// A key caught by a hold's last poll acts in the next step as in the key loop, but for the
// arrows, whose scan code only the key loop's poll reads; each pass starts in its own state
// whatever the key before it chose, and after the last pass the key loop's next poll takes its
// place. Without C the step outputs its calibration point: 5 V is code 4095, or after R the
// nearest whole code to 2047.5, 2048; 0 V bipolar is 2048 and 0 V on the loop 0.
TEST(TestAll, EveryKeyOfAStepCaughtByTheLastPollOfAHoldActsInTheNextStepAlone) {
  constexpr CalibrationState uni = CalibrationState::unipolar_voltage;
  constexpr CalibrationState bi = CalibrationState::bipolar_voltage;
  constexpr CalibrationState loop = CalibrationState::current_loop;
  struct CaughtKeyCase {
    CaughtAt hold;
    std::string_view keys;  // each caught in a run of its own
    bool digital_io_test;   // before the step's writes
    CalibrationState state;
    int channel;
    int high_byte;
    int low_byte;
  };
  const CaughtKeyCase cases[] = {
      // Channel 1 of the unipolar pass is next.
      {CaughtAt::first_hold, "<>+=-VvUu", false, uni, 1, 15, 255},
      {CaughtAt::first_hold, "Aa", false, loop, 1, 0, 0},
      {CaughtAt::first_hold, "Bb", false, bi, 1, 8, 0},
      {CaughtAt::first_hold, "Rr", false, uni, 1, 8, 0},
      {CaughtAt::first_hold, "Cc", false, uni, 1, 0, 0},
      {CaughtAt::first_hold, "Tt", true, uni, 1, 15, 255},
      // Channel 0 of the bipolar pass.
      {CaughtAt::end_of_unipolar_pass, "<>+=-VvBbRrCc", false, bi, 0, 8, 0},
      {CaughtAt::end_of_unipolar_pass, "Uu", false, uni, 0, 15, 255},
      {CaughtAt::end_of_unipolar_pass, "Aa", false, loop, 0, 0, 0},
      {CaughtAt::end_of_unipolar_pass, "Tt", true, bi, 0, 8, 0},
      // Channel 0 of the current-loop pass; V makes it unipolar voltage, never bipolar.
      {CaughtAt::end_of_bipolar_pass, "<>+=-AaUuBbRrCc", false, loop, 0, 0, 0},
      {CaughtAt::end_of_bipolar_pass, "Vv", false, uni, 0, 15, 255},
      {CaughtAt::end_of_bipolar_pass, "Tt", true, loop, 0, 0, 0},
      // The sequence's digital I/O test, then the key loop's step on channel 0.
      {CaughtAt::end_of_loop_pass, "<>+=-VvAaUuBbTtRrCc", true, loop, 0, 0, 0},
  };
  for (const CaughtKeyCase& c : cases) {
    for (const char key : c.keys) {
      SCOPED_TRACE(std::string("key ") + key + " caught at " +
                   std::to_string(static_cast<int>(c.hold)));
      testing::expect_next_step_after<M539Run>(
          c.hold, key_of(key), c.digital_io_test,
          M539Run::step_writes_of(c.state, c.channel, c.high_byte, c.low_byte));
    }
  }
}

// The sequence as the M-539's test-all is written: eight channels a pass, which its arrows do
// not move. Without the set point's own keys, whose sums the output's tests hold, the set point
// stays 0 V.
struct M539Sequence : testing::ModelledPasses {
  std::string first_writes() const {
    return M539Run::code_and_select(0, 0, 0, false) + " " + step_writes(0, Mode::unipolar);
  }
  std::string step(std::string_view key) {
    mode_key(key);
    ten_volts = ten_volts || key == "R" || key == "r";
    set_point = set_point || key == "C" || key == "c";
    // 5 V on the 10 V scale is code 2047.5, of which the board gets the nearest, 2048.
    const int code = current_loop ? 0 : bipolar ? 2048 : set_point ? 0 : ten_volts ? 2048 : 4095;
    return M539Run::code_and_select(channel, code / 256, code % 256, current_loop);
  }
  bool next_channel() { return ++channel <= 7; }

  bool ten_volts = false;
  bool set_point = false;
};

TEST(TestAll, KeysCaughtByTheHoldsAtRandomGiveTheWritesOfAModelOfTheSequence) {
  const std::string keys[] = {std::string("\0M", 2),
                              std::string("\0K", 2),
                              "V",
                              "v",
                              "A",
                              "a",
                              "U",
                              "u",
                              "B",
                              "b",
                              "T",
                              "t",
                              "R",
                              "r",
                              "C",
                              "c",
                              "x",
                              " ",
                              "Q",
                              "L"};
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    testing::expect_sequence_as_modelled<M539Run>(seed, keys, M539Sequence{});
  }
}

}  // namespace
}  // namespace trimbench::m539
