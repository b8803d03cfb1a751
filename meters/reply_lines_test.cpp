/*
 * Feeds bytes to the line splitter and checks which lines come out, what stays pending and where
 * the length bound falls. The table cases take lines after each piece, as a reader of a stream
 * does, while the tests after them probe the bound from both sides and the CR helper by itself.
 */
#include "meters/reply_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trimbench {
namespace {

struct Framing {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> lines;
  std::string left;  // what waits for its end
};

class ReplyLinesCase : public ::testing::TestWithParam<Framing> {};

TEST_P(ReplyLinesCase, GivesWholeLinesWithoutTheirEnds) {
  ReplyLines lines;
  std::vector<std::string> taken;
  for (const std::string& piece : GetParam().pieces) {
    lines.add(piece);
    std::string line;
    // One piece may complete several lines: "1\n2\r\n3" gives "1" and "2" before none_yet ends the
    // loop.
    while (lines.take(line) == ReplyLines::Take::line) {
      taken.push_back(line);
    }
  }
  EXPECT_EQ(taken, GetParam().lines);
  // An added LF turns the pending rest into a line that can be taken: "3" comes out as it is, and
  // nothing pending comes out as an empty line.
  lines.add("\n");
  std::string rest;
  ASSERT_EQ(lines.take(rest), ReplyLines::Take::line);
  EXPECT_EQ(rest, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReplyLinesCase,
    ::testing::Values(Framing{"Lf", {"+4.99880000E+00\n"}, {"+4.99880000E+00"}, ""},
                      Framing{"CrLf", {"1\r\n"}, {"1"}, ""},
                      Framing{"ByteByByte", {"H", "P", ",", "1", "\r", "\n"}, {"HP,1"}, ""},
                      Framing{"CrAloneStays", {"a\rb\n"}, {"a\rb"}, ""},
                      Framing{"SeveralInOne", {"1\n2\r\n3"}, {"1", "2"}, "3"},
                      Framing{"EmptyLine", {"\n\r\n"}, {"", ""}, ""},
                      Framing{
                          "EndInNextPiece", {"+0,\"No error\"\r", "\n"}, {"+0,\"No error\""}, ""}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ReplyLines, TakesALineOfTheBoundExactly) {
  ReplyLines lines;
  lines.add(std::string(longest_line, '7'));
  std::string line;
  EXPECT_EQ(lines.take(line), ReplyLines::Take::none_yet);
  // Now 4097 bytes are pending, but the last may be half of a CR LF, so the line is not yet too
  // long.
  lines.add("\r");
  EXPECT_EQ(lines.take(line), ReplyLines::Take::none_yet);
  lines.add("\n");
  ASSERT_EQ(lines.take(line), ReplyLines::Take::line);
  EXPECT_EQ(line.size(), longest_line);
}

TEST(ReplyLines, RefusesALineOneByteLongerWithOrWithoutItsEnd) {
  for (const std::string end : {"", "\n", "\r\n"}) {
    ReplyLines lines;
    lines.add(std::string(longest_line + 1, '7') + end);
    std::string line;
    EXPECT_EQ(lines.take(line), ReplyLines::Take::too_long) << end.size();
    EXPECT_TRUE(lines.empty());
  }
}

TEST(ReplyLines, WithoutCrLeavesALineWithoutOneAsItIs) {
  EXPECT_EQ(without_cr("1\r"), "1");
  EXPECT_EQ(without_cr("1"), "1");
  EXPECT_EQ(without_cr("\r1"), "\r1");
}

}  // namespace
}  // namespace trimbench
