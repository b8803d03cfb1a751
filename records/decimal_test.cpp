/*
 * Checks Decimal at the edges of what it accepts: parsing and printing, the bounds of valid(),
 * rounding of halves, and arithmetic between different scales. The expected values are given as
 * units and decimals, so a lost trailing zero fails a test even where the number is equal.
 */
#include "records/decimal.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

TEST(Decimal, ParsesWhatAMeterShowsExactly) {
  struct Case {
    const char* text;
    std::int64_t units;
    int decimals;
    const char* printed;
  };
  // The printed text differs from the input where the input has more than one spelling: a plus, a
  // bare point and the sign of -0 are lost, and .5 gains its zero. The last case is the largest
  // number allowed.
  const Case cases[] = {
      {"4.9988", 49988, 4, "4.9988"},
      {"-0.0012", -12, 4, "-0.0012"},
      {"+5", 5, 0, "5"},
      {"20", 20, 0, "20"},
      {"4.99880", 499880, 5, "4.99880"},
      {".5", 5, 1, "0.5"},
      {"5.", 5, 0, "5"},
      {"0.000000001", 1, 9, "0.000000001"},
      {"-0", 0, 0, "0"},
      {"999999999.999999999", 999999999999999999, 9, "999999999.999999999"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    const std::optional<Decimal> parsed = Decimal::parse(each.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (Decimal{each.units, each.decimals}));
    EXPECT_EQ(parsed->text(), each.printed);
  }
}

TEST(Decimal, RefusesWhatIsNotAPlainNumber) {
  // The first three have no digit. 0.0000000001 has ten decimals, one too many, and 1000000000 is
  // the bound itself, which is already outside.
  for (const char* text : {"", "-", ".", "4.99.88", "4,9988", "1e3", " 5", "5 ", "0x10", "--1",
                           "0.0000000001", "1000000000", "nan"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Decimal::parse(text));
  }
}

TEST(Decimal, ValidOnlyWithinTheBoundsThatKeepArithmeticExact) {
  EXPECT_TRUE((Decimal{999'999'999, 0}.valid()));
  EXPECT_FALSE((Decimal{1'000'000'000, 0}.valid()));
  EXPECT_FALSE((Decimal{-1'000'000'000, 0}.valid()));
  EXPECT_TRUE((Decimal{-999'999'999'999'999'999, 9}.valid()));
  EXPECT_FALSE((Decimal{1, 10}.valid()));
  EXPECT_FALSE((Decimal{1, -1}.valid()));
  // INT64_MIN has no positive counterpart, so valid() has to compare it without taking its
  // magnitude.
  EXPECT_FALSE((Decimal{INT64_MIN, 9}.valid()));
}

TEST(Decimal, RoundsHalfAwayFromZero) {
  struct Case {
    Decimal number;
    int places;
    Decimal rounded;
  };
  // The halves of both signs tell this rule from others: rounding to even would give 49988 for
  // 499885, and rounding up would give -49988 for -499885.
  const Case cases[] = {
      {{499885, 5}, 4, {49989, 4}},   {{499884, 5}, 4, {49988, 4}}, {{-499885, 5}, 4, {-49989, 4}},
      {{-499884, 5}, 4, {-49988, 4}}, {{49988, 4}, 4, {49988, 4}},  {{49988, 4}, 6, {4998800, 6}},
      {{15, 1}, 0, {2, 0}},           {{-15, 1}, 0, {-2, 0}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.number.text());
    EXPECT_EQ(each.number.rounded_to(each.places), each.rounded);
  }
}

TEST(Decimal, SubtractsAndComparesOnTheFinerScale) {
  EXPECT_EQ(difference({49977, 4}, {49988, 4}), (Decimal{-11, 4}));
  // The target becomes 499880 at five decimals, which leaves 1 in the fifth.
  EXPECT_EQ(difference({499881, 5}, {49988, 4}), (Decimal{1, 5}));
  EXPECT_TRUE(magnitude_within({-2, 4}, {2, 4}));
  // 20 at five decimals equals 2 at four, so the limit itself is within; 21 is the first beyond
  // it.
  EXPECT_TRUE(magnitude_within({20, 5}, {2, 4}));
  EXPECT_FALSE(magnitude_within({21, 5}, {2, 4}));
  EXPECT_FALSE(magnitude_within({-3, 4}, {2, 4}));
  EXPECT_DOUBLE_EQ((Decimal{-12, 4}).value(), -0.0012);
}

}  // namespace
}  // namespace trimbench
