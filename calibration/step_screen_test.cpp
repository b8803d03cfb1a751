/*
 * Draws the step screen twice on one console and compares whole rows of its in-memory screen with
 * the expected texts. The first draw leaves another step's rows behind, so a leftover character
 * fails a case just as a wrong one does. Rows 9 and 18 vary with the case, while the frame, the
 * legend and the kind title are the same for each.
 */
#include "calibration/step_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"

namespace trimbench {
namespace {

constexpr std::string_view frame_row = "       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘";
// Six blanks of the legend itself follow the seven columns left of its start in column 8, hence 13
// here.
constexpr std::string_view hint_row = "             USE VOLTAGE METER (DVM)         USE DAM";

TEST(PrintStepTexts, ShowsTheTrimmerTheReadingAndTheJumpersOfEachStateOnEveryChannel) {
  struct Case {
    int channel;
    CalibrationState state;
    // A printed number has a blank on either side, and trimmers count from one: channel 5 in
    // bipolar voltage gives VR 6 - 1.
    std::string_view row_9;
    std::string_view row_18;
  };
  const Case cases[] = {
      {0, CalibrationState::unipolar_voltage,
       "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V",
       "         <mode>    JP9 - JP24 SHOULD BE SET TO 2-3"},
      {5, CalibrationState::bipolar_voltage,
       "          D/A CH =  5   Trim  VR 6 - 1   UNTILL DVM = 0.0000 V",
       "         <mode>    JP9 - JP24 SHOULD BE SET TO 1-2"},
      {7, CalibrationState::current_loop,
       "          D/A CH =  7   Trim  VR 8 - 3   UNTILL DAM = 4.0000 mA",
       "         <mode>    JP9 - JP24 SHOULD BE SET TO 2-3"},
      {6, CalibrationState::unipolar_voltage,
       "          D/A CH =  6   Trim  VR 7 - 2   UNTILL DVM = 4.9988 V",
       "         <mode>    JP9 - JP24 SHOULD BE SET TO 2-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_9);
    testing::ScriptedTerminal terminal;
    Console console(terminal, {"test", DisplayAdapter::colour}, 0);
    // Each alternative covers the one before: these rows are of another state and channel.
    print_step_texts(console, 3, CalibrationState::current_loop, {"<kind>", "<mode>"});

    // The A of the earlier mA lies under the closing blank of the voltage texts; without that
    // blank row 9 would end in VA.
    print_step_texts(console, c.channel, c.state, {"<kind>", "<mode>"});

    const Screen& screen = console.screen();
    EXPECT_EQ(testing::row_text(screen, 9), c.row_9);
    EXPECT_EQ(testing::row_text(screen, 13), frame_row);
    EXPECT_EQ(testing::row_text(screen, 14), hint_row);
    EXPECT_EQ(testing::row_text(screen, 17), "         <kind>");
    EXPECT_EQ(testing::row_text(screen, 18), c.row_18);
    EXPECT_EQ(testing::highlighted_columns(screen, 9), "");
  }
}

}  // namespace
}  // namespace trimbench
