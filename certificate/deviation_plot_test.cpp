#include "certificate/deviation_plot.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

TEST(DeviationPlot, TicksAtOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double reach;
    double step;
  };
  const Case cases[] = {{4, 1},     {4.4, 2},         {8, 2},
                        {8.8, 5},   {20, 5},          {22, 10},
                        {0.3, 0.1}, {0.0004, 0.0001}, {1000, 250 * 0 + 500}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.reach);
    EXPECT_DOUBLE_EQ(tick_step(each.reach), each.step);
  }
}

}  // namespace
}  // namespace trimbench
