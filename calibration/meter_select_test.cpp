/*
 * Checks the port writes of select_meter by comparing the recorded bus traffic, written out as
 * text, with the expected port=value pairs. Since the text keeps the order of the writes, swapping
 * the two would fail just as a wrong port or value would.
 */
#include "calibration/meter_select.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ports/port_map.h"
#include "ports/testing/answering_bus.h"
#include "ports/testing/port_texts.h"
#include "ports/testing/recording_bus.h"

namespace trimbench {
namespace {

TEST(SelectMeter, GivesTheChannelsBitsToTheMeterInUseFirstThen0ToTheOther) {
  struct Case {
    std::uint16_t select_base;
    OutputKind output_kind;
    int bits;
    std::string_view writes;
  };
  // The bits go out unchanged, and the current meter is one port above the base: 672 and 673 on
  // the M-517, 640 and 641 on the M-539.
  const Case cases[] = {
      {m517_jig_select_base, OutputKind::voltage, 1, "672=1 673=0"},
      {m517_jig_select_base, OutputKind::voltage, 32, "672=32 673=0"},
      {m517_jig_select_base, OutputKind::current_loop, 4, "673=4 672=0"},
      {m539_jig_select_base, OutputKind::voltage, 128, "640=128 641=0"},
      {m539_jig_select_base, OutputKind::current_loop, 1, "641=1 640=0"},
      {m539_jig_select_base, OutputKind::current_loop, 128, "641=128 640=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.writes));
    testing::AnsweringBus nothing;
    testing::RecordingBus bus(nothing);
    PortIo io(bus);
    select_meter(io, c.select_base, c.output_kind, c.bits);
    EXPECT_EQ(testing::writes_text(bus.accesses()), c.writes);
  }
}

}  // namespace
}  // namespace trimbench
