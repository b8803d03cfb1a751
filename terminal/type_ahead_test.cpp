/*
 * Checks that the ring keeps keys in order past its wrap point, fills completely and works again
 * after clear.
 */
#include "terminal/type_ahead.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

// The ring test pushes 223 keys, numbered below 256, so the cast never repeats one.
Key numbered(std::size_t n) {
  return character_key(static_cast<std::uint8_t>(n));
}

TEST(TypeAhead, GivesKeysInOrderAcrossTheEndOfItsRing) {
  TypeAhead keys;
  std::size_t pushed = 0;
  std::size_t popped = 0;
  // Three times round the ring, kept half full.
  for (std::size_t round = 0; round < 3 * TypeAhead::capacity; ++round) {
    while (keys.size() < TypeAhead::capacity / 2) {
      keys.push(numbered(pushed++));
    }
    ASSERT_EQ(keys.pop(), numbered(popped++));
  }
  // The last pop takes one of 32 keys, leaving 31.
  EXPECT_EQ(keys.room(), TypeAhead::capacity / 2 + 1);
}

TEST(TypeAhead, HoldsItsCapacityAndEmptiesAtOnce) {
  TypeAhead keys;
  for (std::size_t i = 0; i < TypeAhead::capacity; ++i) {
    keys.push(numbered(i));
  }
  EXPECT_EQ(keys.room(), 0u);
  EXPECT_EQ(keys.pop(), numbered(0));
  keys.push(numbered(99));
  keys.clear();
  EXPECT_EQ(keys.size(), 0u);
  EXPECT_EQ(keys.pop(), std::nullopt);
  // clear left first_ at 1, so this key goes through slot 1.
  keys.push(numbered(7));
  EXPECT_EQ(keys.pop(), numbered(7));
}

}  // namespace
}  // namespace trimbench
