/*
 * Runs the whole program on scripted keys and checks what its main loop does around the
 * calibration step: the start-up writes, the end on Q, the skipped step on a space, the stack
 * depth after abandoned sequences, and the help. The port trace serves as the measure of how many
 * steps ran, since each step adds the same writes while the state stays the same.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>

#include "console/testing/listed_keys.h"
#include "m517_calibration/testing/program_run.h"

namespace trimbench::m517 {
namespace {

using testing::writes_text;

// The first four writes release the relay ports; the rest is a full step on channel 0.
constexpr std::string_view start_up_writes =
    "748=255 749=255 736=255 737=255 "
    "704=15 705=255 748=255 736=255 737=255 749=254 672=1 673=0";
constexpr std::string_view channel_0_step_writes =
    "704=15 705=255 748=255 736=255 737=255 749=254 672=1 673=0";

constexpr std::string_view main_screen = R"(

    ─────☻──────────────────────────────────────────────────────

       █ ▒ █ ▒ █ ▒ █ ▒ █ ▒ █ ▒           ░ ░ ░ ░ ░ ░













)";

TEST(MainScreen, StartsWithTheRelaysReleasedAndChannel0AtFullScale) {
  M517Run run;
  run.run();

  EXPECT_EQ(writes_text(run.bus.accesses()), start_up_writes);
  // Equal counts mean that start-up reads no port.
  EXPECT_EQ(run.bus.accesses().size(), run.bus.writes().size());
  EXPECT_EQ(testing::full_screen_text(run.console.screen()),
            M517Run::screen_below_menu(main_screen));
  EXPECT_EQ(run.console.screen().attribute_at(10, 10), 248);
}

// The step still runs once for the pass that read Q, but the key after it stays unread, so the
// channel remains 0.
TEST(MainScreen, QEndsTheProgramAfterOneMoreStep) {
  for (const std::string_view keys : {"Q+", "q+"}) {
    SCOPED_TRACE(keys);
    M517Run run;
    run.terminal.type(keys);
    run.run();

    EXPECT_EQ(writes_text(run.bus.accesses()),
              std::string(start_up_writes) + " " + std::string(channel_0_step_writes));
    EXPECT_FALSE(run.terminal.input_ended());
  }
}

TEST(MainScreen, ASpaceSkipsTheStep) {
  M517Run run;
  run.terminal.type("   ");
  run.run();

  EXPECT_EQ(writes_text(run.bus.accesses()), start_up_writes);
  EXPECT_EQ(testing::full_screen_text(run.console.screen()),
            M517Run::screen_below_menu(main_screen));
}

// The stack depths of all keyboard polls, relative to the first.
std::set<std::intptr_t> poll_depths_after_escapes(int escapes) {
  M517Run run;
  for (int i = 0; i < escapes; ++i) {
    run.terminal.type("LE");
  }
  run.run();
  // Each LE takes two polls, one for L and one for E, and a last poll finds the script used up:
  // 1000 escapes make 2001.
  EXPECT_EQ(run.terminal.poll_frames.size(), 2U * static_cast<std::size_t>(escapes) + 1);
  std::set<std::intptr_t> depths;
  for (const std::uintptr_t frame : run.terminal.poll_frames) {
    depths.insert(static_cast<std::intptr_t>(run.terminal.poll_frames.front() - frame));
  }
  return depths;
}

// Equal sets show that the depth does not grow with the number of escapes.
TEST(MainScreen, AbandoningTheTestAllSequenceAThousandTimesLeavesTheStackAsItWas) {
  EXPECT_EQ(poll_depths_after_escapes(1000), poll_depths_after_escapes(1));
}

TEST(MainScreen, HelpListsExactlyTheKeysOfItsTables) {
  testing::expect_help_lists_exactly(key_help, main_screen_keys());
}

}  // namespace
}  // namespace trimbench::m517
