#include "terminal/terminfo_padding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace trimbench {
namespace {

TEST(TerminfoPadding, IsTakenOutWhereverItStandsAndNothingElse) {
  const struct {
    std::string_view capability;
    std::string_view bytes;
  } cases[] = {
      // vt100's sgr0 and cup, then the forms terminfo allows.
      {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
      {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
      {"$<50>\x1b[H$<3.5*>\x1b[J$<1/>$<2*/>$<.5>", "\x1b[H\x1b[J"},
      {"$<10>", ""},
      // A point with no digits after it still ends a delay.
      {"\x1b[H$<5.>", "\x1b[H"},
      {"$<5.*>x", "x"},
      // Not padding: kept as sent.
      {"$<>", "$<>"},
      {"$<x>", "$<x>"},
      {"$<2", "$<2"},
      {"$<.>", "$<.>"},
      {"$2>", "$2>"},
      {"$$<2>", "$"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_padding(c.capability), c.bytes) << c.capability;
  }
}

}  // namespace
}  // namespace trimbench
