/*
 * Checks the wrapped notice in two ways: a table compares whole results line by line at chosen
 * sizes, and a sweep over many sizes checks only width, row count and the presence of both sizes.
 */
#include "terminal/size_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trimbench {
namespace {

using Lines = std::vector<std::string>;

TEST(SizeNotice, FitsTheWidthAndNamesBothSizes) {
  // At 10 columns the full text wraps to seven lines, so 7 rows show it and 6 bring the shorter
  // one. With 30000 rows, "10 x 30000" fills all 10 columns, and the closing bracket moves to its
  // own line.
  const struct {
    int columns;
    int rows;
    Lines lines;
  } cases[] = {
      {79, 25, {"Please make the terminal at least 80 x 25 (it is 79 x 25)"}},
      {60, 20, {"Please make the terminal at least 80 x 25 (it is 60 x 20)"}},
      {40, 20, {"Please make the terminal at least", "80 x 25 (it is 40 x 20)"}},
      {20, 10, {"Please make the", "terminal at least", "80 x 25 (it is", "20 x 10)"}},
      {10, 7, {"Please", "make the", "terminal", "at least", "80 x 25", "(it is", "10 x 7)"}},
      {10, 6, {"Needs", "80 x 25,", "is 10 x 6"}},
      {10, 2, {"Needs", "80 x 25,"}},
      {10,
       30000,
       {"Please", "make the", "terminal", "at least", "80 x 25", "(it is", "10 x 30000", ")"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(size_notice(c.columns, c.rows), c.lines) << c.columns << " x " << c.rows;
  }
}

// Whatever the size, no line is wider than the terminal and the text keeps both sizes whole.
TEST(SizeNotice, NeverWiderThanTheTerminal) {
  // Stopping at 79 columns keeps the terminal too small even at 25 rows.
  for (int columns = 10; columns < 80; ++columns) {
    for (int rows = 3; rows <= 25; ++rows) {
      const Lines lines = size_notice(columns, rows);
      std::string text;
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
        // The added space undoes the wrap, so a size broken at one of its spaces is still found
        // below.
        text += line + " ";
      }
      EXPECT_LE(lines.size(), static_cast<std::size_t>(rows));
      const std::string present = std::to_string(columns) + " x " + std::to_string(rows);
      EXPECT_NE(text.find("80 x 25"), std::string::npos) << text;
      EXPECT_NE(text.find(present), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace trimbench
