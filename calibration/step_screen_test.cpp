/*
 * Draws the step texts on a console over a scripted terminal and reads the rows back as text. The
 * first test compares whole rows with literals after another step was drawn on the same console,
 * so leftovers of a longer text would show. The second picks the values out of rows 9 and 18 and
 * holds them to calibration_point, so a change to the screen's wording or to the calibration data
 * alone makes it fail.
 */
#include "calibration/step_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <string_view>

#include "calibration_points/calibration_points.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"

namespace trimbench {
namespace {

// The seven leading blanks stand for columns 1 to 7, as the text is printed from column 8.
constexpr std::string_view frame_row = "       └─────────VOLTAGE OUT─────────┘   └─CURRENT OUT─┘";
constexpr std::string_view hint_row = "             USE VOLTAGE METER (DVM)         USE DAM";

TEST(PrintStepTexts, ShowsTheTrimmerTheReadingAndTheJumpersOfEachStateOnEveryChannel) {
  struct Case {
    int channel;
    CalibrationState state;
    std::string_view row_9;
    std::string_view row_18;
  };
  // Channels count from 0 and trimmers from 1, so channel 5 in bipolar voltage shows VR 6 - 1. The
  // blanks around each figure come from print_number, not from the texts beside it.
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

    print_step_texts(console, c.channel, c.state, {"<kind>", "<mode>"});

    const Screen& screen = console.screen();
    EXPECT_EQ(testing::row_text(screen, 9), c.row_9);
    EXPECT_EQ(testing::row_text(screen, 13), frame_row);
    EXPECT_EQ(testing::row_text(screen, 14), hint_row);
    EXPECT_EQ(testing::row_text(screen, 17), "         <kind>");
    EXPECT_EQ(testing::row_text(screen, 18), c.row_18);
    // Row 9 is also where the operator prompts blink; the step's own text must leave no column
    // highlighted.
    EXPECT_EQ(testing::highlighted_columns(screen, 9), "");
  }
}

// The screens spell out in their own texts what the calibration points ask for in each state.
TEST(PrintStepTexts, SayWhatTheCalibrationPointOfEachStateAsks) {
  static const std::regex row_9(R"(VR +(\d) +- +(\d) +UNTILL (DVM|DAM) = ([-0-9.]+) (V|mA)$)");
  static const std::regex row_18(R"(SET TO (\d-\d)$)");
  for (const CalibrationState state : calibration_states) {
    SCOPED_TRACE(calibration_state_name(state));
    const CalibrationPoint& point = calibration_point(state);
    testing::ScriptedTerminal terminal;
    Console console(terminal, {"test", DisplayAdapter::colour}, 0);
    print_step_texts(console, 2, state, {"<kind>", "<mode>"});

    std::smatch shown;
    // Needs a name of its own: the matches in shown point into this string, so it has to outlive
    // them, and they must be read before the search of row 18 replaces them.
    const std::string trimmer_row = testing::row_text(console.screen(), 9);
    ASSERT_TRUE(std::regex_search(trimmer_row, shown, row_9)) << trimmer_row;
    // The captures begin after VR, so the first two characters of the name are dropped; channel 2
    // has to give 3, a hyphen and the group.
    EXPECT_EQ(shown[1].str() + "-" + shown[2].str(), trimmer_name(2, point.trimmer).substr(2));
    EXPECT_EQ(shown[3].str(), meter_name(point.meter));
    char target[16];
    // Targets count ten-thousandths of the unit, so 49988 becomes 4.9988, with four decimals as on
    // the screen.
    std::snprintf(target, sizeof target, "%.4f", point.target * 1e-4);
    EXPECT_EQ(shown[4].str(), target);
    EXPECT_EQ(shown[5].str(), unit_name(unit_of(point.meter)));

    const std::string jumper_row = testing::row_text(console.screen(), 18);
    ASSERT_TRUE(std::regex_search(jumper_row, shown, row_18)) << jumper_row;
    // A point that names no jumper setting leaves the shown one unchecked, though the row must
    // still have the expected form.
    if (point.jumper) {
      EXPECT_EQ(shown[1].str(), *point.jumper == Jumper::bipolar ? "1-2" : "2-3");
    }
  }
}

}  // namespace
}  // namespace trimbench
