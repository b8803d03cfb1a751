/*
 * Runs the whole program on a scripted terminal and a recording bus, and compares the port writes,
 * the first screen and the listed keys with what is expected. Start-up puts out 0 V before any key
 * is read; the 5 V of channel 0 appears once a step has run.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/testing/listed_keys.h"
#include "m539_calibration/testing/program_run.h"

namespace trimbench::m539 {
namespace {

using testing::writes_text;

// The relays released, then channel 0 at 0 V: no calibration step has run yet.
constexpr std::string_view start_up_writes =
    "672=255 673=255 674=255 675=255 "
    "704=0 705=0 673=255 674=255 674=255 672=253 640=1 641=0";
// 15 and 255 make code 4095. 672=253 is 255 less 2, channel 0's unipolar line, and 674 is released
// twice, as route_meter does for voltage on this port.
constexpr std::string_view channel_0_step_writes =
    "704=15 705=255 673=255 674=255 674=255 672=253 640=1 641=0";

// From row 9, below the title and menu.
constexpr std::string_view main_screen = R"(

    ─────☻──────────────────────────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒   ░ ░ ░ ░ ░ ░ ░ ░









      Analog Output Voltaege : 0.00000 V HighByte:  0   LowByte:    0



)";

TEST(MainScreen, StartsAt0VoltsThenRunsAStepOnEveryPollButASpaceUntilQ) {
  struct Case {
    std::string_view name;
    std::string_view keys;
    std::string writes;
    bool keys_left;  // Q ends the program with the keys after it unread
  };
  const Case cases[] = {
      {"no key", "", std::string(start_up_writes), false},
      {"spaces", "   ", std::string(start_up_writes), false},
      {"Q", "Q+", std::string(start_up_writes) + " " + std::string(channel_0_step_writes), true},
      {"q", "q+", std::string(start_up_writes) + " " + std::string(channel_0_step_writes), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    M539Run run;
    run.terminal.type(c.keys);
    run.run();

    EXPECT_EQ(writes_text(run.bus.accesses()), c.writes);
    EXPECT_EQ(run.bus.accesses().size(), run.bus.writes().size()) << "nothing is read";
    // Without Q the run goes on until the typed keys are used up; with it the + stays unread.
    EXPECT_EQ(run.terminal.input_ended(), !c.keys_left);
  }
}

TEST(MainScreen, ShowsTheTitleTheMenuTheScaleAndTheReadoutsOf0Volts) {
  M539Run run;
  run.run();

  EXPECT_EQ(testing::full_screen_text(run.console.screen()),
            M539Run::screen_below_menu(main_screen));
  // Row 10, column 10 holds the marker above channel 0's unipolar symbol.
  EXPECT_EQ(run.console.screen().attribute_at(10, 10), 248);
}

TEST(MainScreen, HelpListsExactlyTheKeysOfItsTables) {
  testing::expect_help_lists_exactly(key_help, main_screen_keys());
}

}  // namespace
}  // namespace trimbench::m539
