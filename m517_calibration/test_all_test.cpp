#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "calibration/testing/caught_keys.h"
#include "m517_calibration/testing/program_run.h"

namespace trimbench::m517 {
namespace {

using testing::append_word;
using testing::CaughtAt;

// The six channel holds of one pass, at 5000 polls each.
constexpr std::size_t pass_polls = 6 * 5000;

// Bipolar steps put out mid-scale, 2048; the unipolar and current-loop ones full scale, 4095.
std::string step_writes(int channel, bool bipolar, bool current_loop) {
  return M517Run::whole_code_and_select(channel, bipolar ? 2048 : 4095, current_loop);
}

// Rows 9 to 25, below the title and menu.
constexpr std::string_view jumper_prompt_screen = R"(
        * PLEASE CHANGE JUMPER JP9-JP24 THEN PRESS <ENTER> *?
    ─────────────────────────☻──────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒           ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM


          NOW TESTING VOLTAGE OUTPUT
          NOW TESTING UNIPOLAR     JP9 - JP24 SHOULD BE SET TO 2-3







)";

TEST(TestAll, RunsThreePassesWithAPromptBetweenThemAndEndsWithTheDigitalIoTest) {
  M517Run run;
  M517Run::type_whole_test_all(run.terminal);
  run.run();

  // Start-up and the step that read the L come first, both on channel 0.
  std::string expected = step_writes(0, false, false);
  append_word(expected, step_writes(0, false, false));
  // Pass 0 is unipolar voltage, pass 1 bipolar voltage and pass 2 the current loop.
  for (int pass = 0; pass < 3; ++pass) {
    for (int channel = 0; channel <= 5; ++channel) {
      append_word(expected, step_writes(channel, pass == 1, pass == 2));
    }
  }
  EXPECT_EQ(testing::writes_text(run.bus.accesses(), M517Run::code_or_select_port), expected);

  // Stops the test on failure, as the lines below index both prompt screens.
  ASSERT_NO_FATAL_FAILURE(M517Run::expect_two_highlighted_prompts(run.terminal.prompt_screens));
  EXPECT_EQ(testing::full_screen_text(run.terminal.prompt_screens[0]),
            M517Run::screen_below_menu(jumper_prompt_screen));
  // The second prompt stands on the same row as the first, over the last texts of the bipolar
  // pass.
  EXPECT_EQ(testing::row_text(run.terminal.prompt_screens[1], 9),
            "        **    PLEASE CHANGE DVM TO DAM THEN PRESS < ENTER >    **?");

  M517Run::expect_sequence_end(run.console.screen(),
                               "                    ********   THE D/I/O IS GOOD   ************",
                               run.bus.accesses());
}

// The star in column 9 is the first character of the jumper prompt. The step text starts in column
// 11 and covers the rest of the prompt, but not that star.
constexpr std::string_view escaped_screen = R"(
        * D/A CH =  3   Trim  VR 4 - 1   UNTILL DVM = 0.0000 V
    ───────────────☻────────────────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒           ░ ░ ░ ░ ░ ░
       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘
             USE VOLTAGE METER (DVM)         USE DAM


          NOW TESTING VOLTAGE OUTPUT
          NOW TESTING BIPOLAR      JP9 - JP24 SHOULD BE SET TO 1-2







)";

TEST(TestAll, EDuringAHoldReturnsToTheMainScreenWithTheStateOfThatStep) {
  M517Run run;
  // L starts the sequence, the idle polls use up the first pass, and Enter answers the jumper
  // prompt. Three more holds pass channels 0 to 2, and E comes 100 polls into the hold of channel
  // 3.
  run.terminal.type("L").idle(pass_polls).type("\n").idle(3 * 5000 + 100).type("E").idle(2);
  run.run();

  const std::string writes = testing::writes_text(run.bus.accesses(), M517Run::code_or_select_port);
  const std::string bipolar_3 = step_writes(3, true, false);
  // The first of the three is the step of the sequence itself; the other two follow the escape and
  // show that channel 3 and bipolar were kept.
  EXPECT_TRUE(writes.ends_with(bipolar_3 + " " + bipolar_3 + " " + bipolar_3)) << writes;
  // An abandoned sequence does not go on to the digital I/O test.
  EXPECT_TRUE(
      std::none_of(run.bus.accesses().begin(), run.bus.accesses().end(), M517Run::digital_io_port));
  // Only the jumper prompt was reached, not the one for the meter.
  EXPECT_EQ(run.terminal.prompt_screens.size(), 1U);
  EXPECT_EQ(testing::full_screen_text(run.console.screen()),
            M517Run::screen_below_menu(escaped_screen));
  // The bipolar symbol of channel 3 stands at 8 + 4 * 3 = 20.
  EXPECT_EQ(testing::highlighted_columns(run.console.screen(), 10), "20");
}

// A key caught by a hold's last poll acts in the next step as in the key loop; each pass
// starts in its own state whatever the key before it chose, and after the last pass the key
// loop's next poll takes its place.
TEST(TestAll, EveryModeAndChannelKeyCaughtByTheLastPollOfAHoldActsInTheNextStepAlone) {
  constexpr CalibrationState uni = CalibrationState::unipolar_voltage;
  constexpr CalibrationState bi = CalibrationState::bipolar_voltage;
  constexpr CalibrationState loop = CalibrationState::current_loop;
  struct CaughtKeyCase {
    CaughtAt hold;
    std::string_view keys;  // each caught in a run of its own
    bool digital_io_test;   // before the step's writes
    CalibrationState state;
    int channel;
  };
  const CaughtKeyCase cases[] = {
      // Channel 1 of the unipolar pass is next.
      {CaughtAt::first_hold, "VvUu", false, uni, 1},
      {CaughtAt::first_hold, "Aa", false, loop, 1},
      {CaughtAt::first_hold, "Bb", false, bi, 1},
      {CaughtAt::first_hold, "+=", false, uni, 2},
      {CaughtAt::first_hold, "-", false, uni, 0},
      {CaughtAt::first_hold, "Tt", true, uni, 1},
      // Channel 0 of the bipolar pass.
      {CaughtAt::end_of_unipolar_pass, "VvBb", false, bi, 0},
      {CaughtAt::end_of_unipolar_pass, "Uu", false, uni, 0},
      {CaughtAt::end_of_unipolar_pass, "Aa", false, loop, 0},
      {CaughtAt::end_of_unipolar_pass, "+=", false, bi, 1},
      {CaughtAt::end_of_unipolar_pass, "-", false, bi, 5},
      {CaughtAt::end_of_unipolar_pass, "Tt", true, bi, 0},
      // Channel 0 of the current-loop pass; V makes it unipolar voltage, never bipolar.
      {CaughtAt::end_of_bipolar_pass, "Vv", false, uni, 0},
      {CaughtAt::end_of_bipolar_pass, "AaUuBb", false, loop, 0},
      {CaughtAt::end_of_bipolar_pass, "+=", false, loop, 1},
      {CaughtAt::end_of_bipolar_pass, "-", false, loop, 5},
      {CaughtAt::end_of_bipolar_pass, "Tt", true, loop, 0},
      // The sequence's digital I/O test, then the key loop's step on channel 0.
      {CaughtAt::end_of_loop_pass, "VvAaUuBb+=-Tt", true, loop, 0},
  };
  for (const CaughtKeyCase& c : cases) {
    for (const char key : c.keys) {
      SCOPED_TRACE(std::string("key ") + key + " caught at " +
                   std::to_string(static_cast<int>(c.hold)));
      testing::expect_next_step_after<M517Run>(
          c.hold, character_key(static_cast<std::uint8_t>(key)), c.digital_io_test,
          step_writes_of(c.state, c.channel));
    }
  }
}

// The sequence as the M-517's test-all is written: six channels a pass, the channel keys
// moving the pass's own channel.
struct M517Sequence : testing::ModelledPasses {
  std::string first_writes() const {
    return step_writes(0, false, false) + " " + step_writes(0, false, false);
  }
  std::string step(std::string_view key) {
    if (key == "+" || key == "=") {
      ++channel;
    }
    if (key == "-") {
      --channel;
    }
    channel = channel > 5 ? 0 : channel < 0 ? 5 : channel;
    mode_key(key);
    return step_writes(channel, bipolar, current_loop);
  }
  bool next_channel() { return ++channel <= 5; }
};

TEST(TestAll, KeysCaughtByTheHoldsAtRandomGiveTheWritesOfAModelOfTheSequence) {
  const std::string keys[] = {"V", "v", "A", "a", "U", "u", "B", "b", "+",
                              "=", "-", "T", "t", "x", " ", "Q", "L"};
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    testing::expect_sequence_as_modelled<M517Run>(seed, keys, M517Sequence{});
  }
}

}  // namespace
}  // namespace trimbench::m517
