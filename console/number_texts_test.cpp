#include "console/number_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text/fatal_error.h"
#include "text/number_text.h"

namespace trimbench {
namespace {

// A kept text must be the one the value and template would make now, whatever came before:
// a value that changes by the least step or only in its sign, a template that changes in place
// at the same address, more templates than are kept.
TEST(NumberTexts, AKeptTextIsAlwaysTheTextOfTheValueAndTemplateGiven) {
  std::string changing = "  Analog Output Voltaege :##.##### V";
  const std::string high = " HighByte: ## ";
  const std::string low = "  LowByte: #### ";
  const std::string other = "###.#";
  const std::string fifth = "#.###";
  const float just_above = std::nextafter(4.9988F, 5.0F);
  const struct {
    const std::string* tmpl;
    float value;
  } prints[] = {
      {&changing, 4.9988F},    {&high, 15},       {&low, 255},        {&changing, 4.9988F},
      {&changing, just_above}, {&changing, 0.0F}, {&changing, -0.0F}, {&high, 15},
      {&low, 255.5F},          {&other, 12.25F},  {&fifth, 1},        {&high, 15},
      {&changing, -0.0F},      {&low, 255.5F},
  };
  NumberTexts texts;
  for (std::size_t i = 0; i < std::size(prints); ++i) {
    if (i == 3) {
      changing = "  Current Loop (4~20mA) :##.##### mA";
    }
    const auto& [tmpl, value] = prints[i];
    EXPECT_EQ(texts.formatted(*tmpl, value), format_template(*tmpl, value)) << i;
    EXPECT_EQ(texts.item(value), format_free(value) + " ") << i;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(texts.item(nan), format_free(nan) + " ");
  EXPECT_EQ(texts.formatted(high, nan), format_template(high, nan));
}

TEST(NumberTexts, ATemplateWithoutAFieldIsRefusedEveryTime) {
  NumberTexts texts;
  EXPECT_THROW(texts.formatted("no field", 1), FatalError);
  EXPECT_THROW(texts.formatted("no field", 1), FatalError) << "not kept as made";
  EXPECT_EQ(texts.formatted("##", 1), format_template("##", 1));
}

}  // namespace
}  // namespace trimbench
