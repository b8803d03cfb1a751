/*
 * Checks that descriptors keep their order through removals and that a full set refuses another
 * without changing.
 */
#include "terminal/wake_sources.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/failure.h"

namespace trimbench {
namespace {

// Copies the view into a vector, since a span has no equality of its own to compare with.
std::vector<int> held(const WakeSources& sources) {
  return {sources.descriptors().begin(), sources.descriptors().end()};
}

TEST(WakeSources, EachSourceIsWokenOnWhileItIsThere) {
  WakeSources sources;
  sources.add(7);
  sources.add(9);
  sources.add(11);
  EXPECT_EQ(held(sources), (std::vector<int>{7, 9, 11}));
  // Taken from the middle, so 11 has to move down behind 7.
  sources.remove(9);
  EXPECT_EQ(held(sources), (std::vector<int>{7, 11}));
  sources.remove(5);
  EXPECT_EQ(held(sources), (std::vector<int>{7, 11})) << "one never added";
  sources.remove(7);
  sources.remove(11);
  EXPECT_TRUE(held(sources).empty());
}

TEST(WakeSources, MoreThanTheMostAreRefused) {
  WakeSources sources;
  for (std::size_t i = 0; i < WakeSources::most; ++i) {
    sources.add(static_cast<int>(i));
  }
  // The refusal comes before anything is stored, so the count stays at four.
  EXPECT_THROW(sources.add(99), Failure);
  EXPECT_EQ(sources.descriptors().size(), WakeSources::most);
}

}  // namespace
}  // namespace trimbench
