/*
 * Checks PortIo on in-memory buses: which byte a 16-bit value becomes on its way out, and that a
 * read hands back the byte the bus gave.
 */
#include "ports/port_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ports/port_map.h"
#include "ports/testing/answering_bus.h"
#include "ports/testing/recording_bus.h"

namespace trimbench {
namespace {

using testing::AnsweringBus;
using testing::PortAccess;
using testing::RecordingBus;

TEST(PortIoTest, WritesTheLowEightBitsOfTheValue) {
  struct Case {
    std::int16_t value;
    std::uint8_t written;
  };
  // −3 is 0xFFFD in 16 bits, and its low byte 0xFD is 253; −32768 is 0x8000, with a low byte of 0.
  const Case cases[] = {
      {0, 0}, {15, 15}, {255, 255}, {256, 0}, {-1, 255}, {-3, 253}, {32767, 255}, {-32768, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    AnsweringBus nothing;
    RecordingBus bus(nothing);
    PortIo(bus).write_byte(710, c.value);
    EXPECT_EQ(bus.accesses(), (std::vector<PortAccess>{{'w', 710, c.written}}));
  }
}

TEST(PortIoTest, ReadsTheByteOnTheBus) {
  AnsweringBus bus;
  bus.answer(m517_digital_in_first, 0xa5);
  PortIo io(bus);
  EXPECT_EQ(io.read_byte(m517_digital_in_first), 0xa5);
  EXPECT_EQ(io.read_byte(board_base), 255);
}

}  // namespace
}  // namespace trimbench
