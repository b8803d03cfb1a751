/*
 * Checks write_channel on a recording bus, comparing its port writes in order as text, and
 * split_code by the parts it returns. The writes take parts given by hand, so the two functions
 * are tested independently.
 */
#include "ports/channel_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/testing/answering_bus.h"
#include "ports/testing/port_texts.h"
#include "ports/testing/recording_bus.h"

namespace trimbench {
namespace {

TEST(ChannelOutput, WritesTheHighPartToTheEvenPortThenTheRoundedLowPart) {
  struct Case {
    float channel;
    float high_part;
    float low_part;
    const char* writes;
  };
  const Case cases[] = {
      {0, 15, 255, "704=15 705=255"},
      {7, 8, 0, "718=8 719=0"},
      {0, 11, 50.5f, "704=11 705=50"},  // ties to even
      {0, 13, 153.6f, "704=13 705=154"},
      {0, 7, 255.5f, "704=7 705=0"},  // 256: only its low 8 bits reach the port
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writes);
    testing::AnsweringBus nothing;
    testing::RecordingBus bus(nothing);
    PortIo io(bus);
    write_channel(io, c.channel, c.high_part, c.low_part);
    EXPECT_EQ(testing::writes_text(bus.accesses()), c.writes);
  }
}

TEST(ChannelOutput, SplitsACodeIntoItsHighAndLowParts) {
  struct Case {
    float code;
    float high_part;
    float low_part;
  };
  // 2047.5 / 256 is just under 8 and truncates to 7, which leaves 2047.5 − 1792 = 255.5. A
  // fractional code can thus have a low part above 255, though still below 256.
  const Case cases[] = {
      {0, 0, 0}, {255, 0, 255}, {2048, 8, 0}, {4095, 15, 255}, {2047.5f, 7, 255.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const CodeParts parts = split_code(c.code);
    EXPECT_EQ(parts.high_part, c.high_part);
    EXPECT_EQ(parts.low_part, c.low_part);
  }
}

}  // namespace
}  // namespace trimbench
