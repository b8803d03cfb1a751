/*
 * Checks that the recording bus logs accesses in order, with the answers its bench gave.
 */
#include "bench/testing/bench_recording_bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "ports/port_map.h"

namespace trimbench::testing {
namespace {

TEST(BenchRecordingBusTest, KeepsEveryAccessInOrderAnsweredByItsBench) {
  BenchRecordingBus bus;
  bus.bench().stick_input_bit(m517_digital_in_second, 0, true);
  bus.write(m517_digital_out_second, 4);
  // 717 holds 4 and bit 0 of 719 is stuck high, so the read gives 4 | 1 = 5.
  EXPECT_EQ(bus.read(m517_digital_in_second), 5);
  bus.write(704, 15);
  EXPECT_EQ(bus.accesses(),
            (std::vector<PortAccess>{{'w', 717, 4}, {'r', 719, 5}, {'w', 704, 15}}));
  EXPECT_EQ(bus.writes(), (std::vector<PortAccess>{{'w', 717, 4}, {'w', 704, 15}}));
  EXPECT_EQ(bus.bench().latched(704), 15);
  bus.clear();
  EXPECT_TRUE(bus.accesses().empty());
}

}  // namespace
}  // namespace trimbench::testing
