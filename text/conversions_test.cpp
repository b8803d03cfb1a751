/*
 * Exercises the conversions with tables of values at and just past their limits. Successful calls
 * are compared by result; failing ones must throw a FatalError whose message and operation both
 * match, since the same operation can fail in two ways.
 */
#include "text/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string_view>

#include "text/fatal_error.h"

namespace trimbench {
namespace {

TEST(Conversions, RoundToInt16RoundsTiesToEven) {
  // -0.5f rounds to negative zero, which the integer cast turns into 0. -32768.4f and 32767.4f are
  // accepted because the range is checked after rounding.
  const struct {
    float value;
    int expected;
  } cases[] = {{2.5f, 2}, {3.5f, 4},           {-2.5f, -2},       {-0.5f, 0},
               {0.4f, 0}, {-32768.4f, -32768}, {32767.4f, 32767}, {153.6f, 154}};
  for (const auto& c : cases) {
    EXPECT_EQ(round_to_int16(c.value), c.expected) << c.value;
  }
}

TEST(Conversions, ToPortWordFoldsNegativesIntoTheUpperHalf) {
  const struct {
    float value;
    int expected;
  } cases[] = {{-1, 65535}, {65535.4f, 65535}, {-32768, 32768}, {704, 704}, {0.5f, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(to_port_word(c.value), c.expected) << c.value;
  }
}

TEST(Conversions, OutOfRangeIsAFatalError) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 32767.5f and 65535.5f are ties whose even neighbours, 32768 and 65536, lie one past the
  // limits. NaN fails because comparisons with it are false.
  const struct {
    float value;
    bool port_word;
  } cases[] = {{32767.5f, false}, {-32769, false}, {1e6f, false}, {nan, false},
               {65535.5f, true},  {-32769, true},  {1e10f, true}, {nan, true}};
  for (const auto& c : cases) {
    try {
      c.port_word ? to_port_word(c.value) : round_to_int16(c.value);
      ADD_FAILURE() << c.value << " was accepted";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.message, overflow);
      EXPECT_EQ(error.operation, c.port_word ? Operation::to_port_word : Operation::round_to_int16);
    }
  }
}

TEST(Conversions, TruncateAndFloor) {
  EXPECT_EQ(truncate(-2.7f), -2);
  EXPECT_EQ(truncate(2047.5f), 2047);
  EXPECT_EQ(floor(-2.7f), -3);
  EXPECT_EQ(floor(2.7f), 2);
}

TEST(Conversions, Texts) {
  EXPECT_EQ(char_text(196), "\xC4");
  // The length is explicit because a string built from the literal "\0" would end at its
  // terminator and be empty.
  EXPECT_EQ(char_text(0), std::string(1, '\0'));
  EXPECT_EQ(repeat_char(3, "ab"), "aaa");
  EXPECT_EQ(repeat_char(0, "a"), "");
  EXPECT_EQ(substring("HELLO", 2, 3), "ELL");
  EXPECT_EQ(substring("HELLO", 4, 10), "LO");
  // Start 6 is offset 5, equal to the size: already past the last character, yet no error.
  EXPECT_EQ(substring("HELLO", 6, 1), "");
  EXPECT_EQ(substring("HELLO", 2, 0), "");
}

TEST(Conversions, BadTextArgumentsAreIllegalFunctionCalls) {
  // Values that fit 16 bits but not the operation, such as 256 or -1, are illegal calls; 40000 and
  // 1e6f fail earlier, as overflows.
  const struct {
    std::function<void()> call;
    Operation operation;
    std::string_view message;
  } cases[] = {
      {[] { char_text(256); }, Operation::char_text, illegal_function_call},
      {[] { char_text(-1); }, Operation::char_text, illegal_function_call},
      {[] { char_text(40000); }, Operation::char_text, overflow},
      {[] { repeat_char(-1, "a"); }, Operation::repeat_char, illegal_function_call},
      {[] { repeat_char(1, ""); }, Operation::repeat_char, illegal_function_call},
      {[] { repeat_char(1e6f, "a"); }, Operation::repeat_char, overflow},
      {[] { substring("abc", 0, 1); }, Operation::substring, illegal_function_call},
      {[] { substring("abc", 1, -1); }, Operation::substring, illegal_function_call},
      {[] { substring("abc", 1, 1e6f); }, Operation::substring, overflow},
  };
  // The index identifies a failing case, because a std::function has nothing printable.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    try {
      cases[i].call();
      ADD_FAILURE() << "case " << i << " was accepted";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.message, cases[i].message) << "case " << i;
      EXPECT_EQ(error.operation, cases[i].operation) << "case " << i;
    }
  }
}

}  // namespace
}  // namespace trimbench
