/*
 * Checks read_typed_number against tables of accepted and rejected lines, and against lines near
 * the length limit. Accepted lines are compared by status and value, rejected ones by status
 * alone.
 */
#include "console/number_input.h"

#include <gtest/gtest.h>

#include <string>

namespace trimbench {
namespace {

using Status = TypedNumber::Status;

// Values are compared exactly, so "2d-1" must give the very float that 0.2f is. 1E-50 is too small
// for a float but still counts as a number, 0.
TEST(TypedNumber, Accepted) {
  const struct {
    const char* line;
    float value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"\t", 0},
      {"5", 5},
      {"-1", -1},
      {"+7", 7},
      {"2.5", 2.5f},
      {"-.5", -0.5f},
      {"1E3", 1000},
      {"1e3", 1000},
      {"4.9988", 4.9988f},
      {"1 000", 1000},
      {" 3 . 5 ", 3.5f},
      {"2D2", 200},
      {"2d-1", 0.2f},
      {"1.5E+2", 150},
      {"5.", 5},
      {"&H10", 16},
      {"&hff", 255},
      {"&O17", 15},
      {"&17", 15},
      {"- 2", -2},
      {"1E-50", 0},
      {"1E-99999999", 0},
      {"3.4028235E38", 3.4028235e38f},
      {"0.1", 0.1f},
  };
  for (const auto& c : cases) {
    const TypedNumber typed = read_typed_number(c.line);
    EXPECT_EQ(typed.status, Status::number) << '"' << c.line << '"';
    EXPECT_EQ(typed.value, c.value) << '"' << c.line << '"';
  }
}

// 1e39 still fits a double, whereas 1E99999999999 exceeds that too, so the two reach too_large by
// different branches.
TEST(TypedNumber, Rejected) {
  const struct {
    const char* line;
    Status status;
  } cases[] = {
      {"abc", Status::not_a_number},   {"1,2", Status::not_a_number},
      {"1.2.3", Status::not_a_number}, {"--1", Status::not_a_number},
      {"-", Status::not_a_number},     {".", Status::not_a_number},
      {"1E", Status::not_a_number},    {"E5", Status::not_a_number},
      {"&H", Status::not_a_number},    {"&O8", Status::not_a_number},
      {"&HG", Status::not_a_number},   {"5V", Status::not_a_number},
      {"0x10", Status::not_a_number},  {"1e39", Status::too_large},
      {"-1e39", Status::too_large},    {"1E99999999999", Status::too_large},
      {"3.5E38", Status::too_large},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_typed_number(c.line).status, c.status) << '"' << c.line << '"';
  }
}

// "&H" and 253 digits fill the 255-character buffer exactly. The line of 200 zeros after a point
// is 1E-201, which a double holds and a float rounds to 0.
TEST(TypedNumber, LongLinesOfDigits) {
  EXPECT_EQ(read_typed_number(std::string(255, '9')).status, Status::too_large);
  EXPECT_EQ(read_typed_number("&H" + std::string(253, 'F')).status, Status::too_large);
  EXPECT_EQ(read_typed_number("." + std::string(200, '0') + "1").value, 0);
  EXPECT_EQ(read_typed_number(std::string(200, '0') + "7").value, 7);
}

}  // namespace
}  // namespace trimbench
