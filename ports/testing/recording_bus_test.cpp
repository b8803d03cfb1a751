/*
 * Wraps an AnsweringBus in the recording bus and checks the order, the bytes and the printed form
 * of what it keeps.
 */
#include "ports/testing/recording_bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "ports/testing/answering_bus.h"

namespace trimbench::testing {
namespace {

TEST(RecordingBusTest, PassesEveryAccessOnAndKeepsThemInOrder) {
  AnsweringBus lines;
  lines.answer(719, 5);
  RecordingBus bus(lines);
  bus.write(717, 4);
  EXPECT_EQ(bus.read(719), 5);
  // Port 704 was given no answer, so the recorded byte is the 255 of an empty bus.
  EXPECT_EQ(bus.read(704), 255);
  bus.write(704, 15);
  EXPECT_EQ(bus.accesses(), (std::vector<PortAccess>{
                                {'w', 717, 4}, {'r', 719, 5}, {'r', 704, 255}, {'w', 704, 15}}));
  EXPECT_EQ(bus.writes(), (std::vector<PortAccess>{{'w', 717, 4}, {'w', 704, 15}}));
  bus.clear();
  EXPECT_TRUE(bus.accesses().empty());
}

TEST(RecordingBusTest, PrintsAccessesAsTraceLines) {
  // The test library finds PrintTo by the type's namespace and uses it for the vector's elements.
  EXPECT_EQ(::testing::PrintToString(std::vector<PortAccess>{{'w', 749, 247}, {'r', 718, 0}}),
            "{ w 749 247, r 718 0 }");
}

}  // namespace
}  // namespace trimbench::testing
