/*
 * Checks which texts read_pace_setting takes as a pace and which it refuses.
 */
#include "launch/pace_setting.h"

#include <gtest/gtest.h>

#include <string>

#include "text/failure.h"

namespace trimbench {
namespace {

TEST(PaceSetting, AcceptsNumbersFrom0To100) {
  EXPECT_EQ(read_pace_setting(nullptr), 1);
  EXPECT_EQ(read_pace_setting("0"), 0);
  EXPECT_EQ(read_pace_setting("0.5"), 0.5);
  EXPECT_EQ(read_pace_setting("2"), 2);
  EXPECT_EQ(read_pace_setting("100"), 100);
}

TEST(PaceSetting, RefusesEverythingElse) {
  // The texts fail at different checks: a leading space stops from_chars, 1x leaves a character
  // over, and nan, inf and 1e9 parse whole but miss the range.
  for (const char* bad : {"", "-1", "101", "fast", "1x", " 1", "nan", "inf", "1e9", "\x1b[2J"}) {
    try {
      read_pace_setting(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const StartRefusal& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("TRIMBENCH_PACE=")) << error.what();
      EXPECT_EQ(std::string(error.what()).find('\x1b'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace trimbench
