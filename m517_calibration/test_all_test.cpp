#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "m517_calibration/testing/program_run.h"

namespace trimbench::m517 {
namespace {

using testing::append_word;
using testing::PortAccess;

constexpr std::size_t pass_polls = 6 * 5000;

bool digital_io(const PortAccess& access) {
  return access.port >= m517_digital_out_first && access.port <= m517_digital_in_second;
}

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
  run.terminal.type("L")
      .idle(pass_polls)
      .type("\n")
      .idle(pass_polls)
      .type("\n")
      .idle(pass_polls + 1);
  run.run();

  // Start-up and the step that read the L come first, both on channel 0.
  std::string expected = step_writes(0, false, false);
  append_word(expected, step_writes(0, false, false));
  for (int pass = 0; pass < 3; ++pass) {
    for (int channel = 0; channel <= 5; ++channel) {
      append_word(expected, step_writes(channel, pass == 1, pass == 2));
    }
  }
  EXPECT_EQ(testing::writes_text(run.bus.accesses(), M517Run::code_or_select_port), expected);

  ASSERT_EQ(run.terminal.prompt_screens.size(), 2U);
  EXPECT_EQ(testing::full_screen_text(run.terminal.prompt_screens[0]),
            M517Run::screen_below_menu(jumper_prompt_screen));
  EXPECT_EQ(testing::row_text(run.terminal.prompt_screens[1], 9),
            "        **    PLEASE CHANGE DVM TO DAM THEN PRESS < ENTER >    **?");
  for (const Screen& screen : run.terminal.prompt_screens) {
    EXPECT_EQ(testing::highlighted_columns(screen, 9), "10-59");
    EXPECT_EQ(screen.attribute_at(9, 10), 248);
  }

  const Screen& last = run.console.screen();
  EXPECT_EQ(testing::row_text(last, 22),
            "                    ********   THE D/I/O IS GOOD   ************");
  EXPECT_EQ(testing::highlighted_columns(last, 9), "");
  // The digital I/O test is the last thing on the bus: 256 patterns of six accesses.
  const auto& accesses = run.bus.accesses();
  const auto first_dio = std::find_if(accesses.begin(), accesses.end(), digital_io);
  EXPECT_EQ(accesses.end() - first_dio, 256 * 6);
}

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
  run.terminal.type("L").idle(pass_polls).type("\n").idle(3 * 5000 + 100).type("E").idle(2);
  run.run();

  const std::string writes = testing::writes_text(run.bus.accesses(), M517Run::code_or_select_port);
  const std::string bipolar_3 = step_writes(3, true, false);
  EXPECT_TRUE(writes.ends_with(bipolar_3 + " " + bipolar_3 + " " + bipolar_3)) << writes;
  EXPECT_TRUE(std::none_of(run.bus.accesses().begin(), run.bus.accesses().end(), digital_io));
  EXPECT_EQ(run.terminal.prompt_screens.size(), 1U);
  EXPECT_EQ(testing::full_screen_text(run.console.screen()),
            M517Run::screen_below_menu(escaped_screen));
  EXPECT_EQ(testing::highlighted_columns(run.console.screen(), 10), "20");
}

}  // namespace
}  // namespace trimbench::m517
