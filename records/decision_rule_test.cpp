/*
 * Checks the decision rule's wording, the tolerance it gives for a target, and the outcomes on
 * both sides of the band's edges. The sentences are compared in full because the record and the
 * certificate keep them, so a change of wording shows up here.
 */
#include "records/decision_rule.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

TEST(DecisionRule, OnTargetByDefault) {
  const DecisionRule rule;
  EXPECT_EQ(rule.text(),
            "On target: a reading, rounded half away from zero to the last digit of its target, "
            "equals the target.");
  // Even a tolerance of zero takes the target's decimals, which is why the next one prints as
  // 0.0000.
  EXPECT_EQ(rule.tolerance({49988, 4}), (Decimal{0, 4}));
  EXPECT_EQ(rule.tolerance({40000, 4}).text(), "0.0000");
}

TEST(DecisionRule, AToleranceWidensItInTheTargetsLastDigit) {
  const DecisionRule rule{2};
  EXPECT_EQ(rule.text(),
            "In tolerance: a reading, rounded half away from zero to the last digit of its "
            "target, lies within \u00b1 2 of that digit of the target.");
  EXPECT_EQ(rule.tolerance({49988, 4}).text(), "0.0002");
  // A target without decimals has its last digit in the ones, so the same rule allows 2 whole
  // units.
  EXPECT_EQ(rule.tolerance({5, 0}).text(), "2");
}

// Each edge is tried with a reading just inside and one just outside. At ± 2, 4.99904 rounds to
// 4.9990 and is off by 2, while 4.99905 rounds to 4.9991 and is off by 3.
TEST(DecisionRule, JudgesTheRoundedReadingAgainstTheBand) {
  struct Case {
    const char* reading;
    int last_digits;
    Outcome outcome;
  };
  // Against a target of 4.9988.
  const Case cases[] = {
      {"4.9988", 0, Outcome::in_tolerance},      {"4.99875", 0, Outcome::in_tolerance},
      {"4.99884", 0, Outcome::in_tolerance},     {"4.99885", 0, Outcome::out_of_tolerance},
      {"4.99874", 0, Outcome::out_of_tolerance}, {"4.9987", 0, Outcome::out_of_tolerance},
      {"4.9990", 2, Outcome::in_tolerance},      {"4.9986", 2, Outcome::in_tolerance},
      {"4.9991", 2, Outcome::out_of_tolerance},  {"4.9985", 2, Outcome::out_of_tolerance},
      {"4.99904", 2, Outcome::in_tolerance},     {"4.99905", 2, Outcome::out_of_tolerance},
      {"5", 0, Outcome::out_of_tolerance},       {"-4.9988", 0, Outcome::out_of_tolerance},
  };
  const Decimal target{49988, 4};
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.reading) + " at \u00b1 " + std::to_string(each.last_digits));
    const DecisionRule rule{each.last_digits};
    // A text that did not parse would come out as not done, which no case expects, so a mistyped
    // reading cannot pass unnoticed.
    EXPECT_EQ(judge(target, rule.tolerance(target), Decimal::parse(each.reading)), each.outcome);
  }
  // Without a reading the tolerance plays no part.
  EXPECT_EQ(judge(target, {0, 4}, std::nullopt), Outcome::not_done);
}

TEST(DecisionRule, OutcomesHaveTheirWords) {
  EXPECT_EQ(outcome_text(Outcome::in_tolerance), "in tolerance");
  EXPECT_EQ(outcome_text(Outcome::out_of_tolerance), "out of tolerance");
  EXPECT_EQ(outcome_text(Outcome::not_done), "not done");
}

}  // namespace
}  // namespace trimbench
