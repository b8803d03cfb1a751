#include "text/wrapped_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trimbench {
namespace {

TEST(WrappedText, WordsFillEachLineAndAWordTooWideIsCut) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string text;
    std::size_t width;
    Lines lines;
  } cases[] = {
      {"", 10, {""}},
      {"one two three", 80, {"one two three"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 3, {"one", "two", "thr", "ee"}},
      // A last word as wide as the line fills it, and no empty row follows.
      {"one three", 5, {"one", "three"}},
      {"three", 5, {"three"}},
      {"  spaced   out ", 20, {"spaced out"}},
      {"a /long/path/without/a/space b", 10, {"a", "/long/path", "/without/a", "/space b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapped(c.text, c.width), c.lines) << c.text << " in " << c.width;
  }
}

}  // namespace
}  // namespace trimbench
