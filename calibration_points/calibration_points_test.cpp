/*
 * Checks the calibration table and its lookups: that each state finds its own row, which codes
 * count as calibration codes on which board, and how trimmers, meters and units are spelled.
 */
#include "calibration_points/calibration_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace trimbench {
namespace {

TEST(CalibrationPoints, EachStateIsItsOwnRow) {
  for (const CalibrationState state : calibration_states) {
    SCOPED_TRACE(calibration_state_name(state));
    // The lookup indexes the table by the state's number, so a row added or moved out of the
    // enum's order fails here.
    EXPECT_EQ(calibration_point(state).state, state);
    EXPECT_EQ(calibration_point(state).jumper.has_value(), state != CalibrationState::current_loop);
  }
}

// The M-517's loop falls, so its 4 mA zero is at full scale and code 0 calibrates nothing; any
// byte but the M-539's is an M-517.
TEST(CalibrationPoints, ACodeIsACalibrationCodeOnlyOnTheBoardWhoseProgramWritesIt) {
  const struct {
    Board board;
    std::uint16_t code;
    bool calibrates;
  } cases[] = {
      {Board::m517, 4095, true},         {Board::m517, 2048, true},  {Board::m517, 0, false},
      {Board::m517, 4094, false},        {Board::m517, 2047, false}, {Board::m539, 4095, true},
      {Board::m539, 2048, true},         {Board::m539, 0, true},     {Board::m539, 1, false},
      {static_cast<Board>(7), 0, false},
  };
  // Board 7 is no known board and takes the M-517's codes, so code 0, a calibration code on the
  // M-539 alone, is refused for it.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.board)) + " " + std::to_string(c.code));
    EXPECT_EQ(is_calibration_code(c.board, c.code), c.calibrates);
  }
  EXPECT_EQ(calibration_code(Board::m517, CalibrationState::current_loop), 4095);
  EXPECT_EQ(calibration_code(Board::m539, CalibrationState::current_loop), 0);
}

TEST(CalibrationPoints, NamesAsTheBoardAndTheMetersGiveThem) {
  // The channel is raised by one and the trimmer's group follows: channel 4 with group 1 gives
  // VR5-1.
  EXPECT_EQ(trimmer_name(0, Trimmer::unipolar_full_scale), "VR1-2");
  EXPECT_EQ(trimmer_name(7, Trimmer::current_loop_zero), "VR8-3");
  EXPECT_EQ(trimmer_name(4, Trimmer::bipolar_zero), "VR5-1");
  EXPECT_EQ(meter_name(Meter::dvm), "DVM");
  EXPECT_EQ(meter_name(Meter::dam), "DAM");
  EXPECT_EQ(unit_name(unit_of(Meter::dvm)), "V");
  EXPECT_EQ(unit_name(unit_of(Meter::dam)), "mA");
}

}  // namespace
}  // namespace trimbench
