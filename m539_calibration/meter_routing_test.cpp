#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "calibration/testing/routing_check.h"
#include "m539_calibration/testing/program_run.h"
#include "m539_calibration/trim_program.h"

namespace trimbench::m539 {
namespace {

using testing::BenchRecordingBus;
using testing::writes_text;

constexpr OutputKind voltage = OutputKind::voltage;
constexpr OutputKind current = OutputKind::current_loop;
constexpr Polarity uni = Polarity::unipolar;
constexpr Polarity bi = Polarity::bipolar;

struct RoutingCase {
  OutputKind output_kind;
  Polarity polarity;
  // By channel: the relays released, the channel's relay line, then the meter select.
  std::array<std::string_view, m539_channel_count> writes;
};

const RoutingCase routing_cases[] = {
    {voltage,
     uni,
     {"673=255 674=255 674=255 672=253 640=1 641=0", "673=255 674=255 674=255 672=247 640=2 641=0",
      "673=255 674=255 674=255 672=223 640=4 641=0", "673=255 674=255 674=255 672=127 640=8 641=0",
      "672=255 674=255 674=255 673=253 640=16 641=0",
      "672=255 674=255 674=255 673=247 640=32 641=0",
      "672=255 674=255 674=255 673=223 640=64 641=0",
      "672=255 674=255 674=255 673=127 640=128 641=0"}},
    {voltage,
     bi,
     {"673=255 674=255 674=255 672=254 640=1 641=0", "673=255 674=255 674=255 672=251 640=2 641=0",
      "673=255 674=255 674=255 672=239 640=4 641=0", "673=255 674=255 674=255 672=191 640=8 641=0",
      "672=255 674=255 674=255 673=254 640=16 641=0",
      "672=255 674=255 674=255 673=251 640=32 641=0",
      "672=255 674=255 674=255 673=239 640=64 641=0",
      "672=255 674=255 674=255 673=191 640=128 641=0"}},
    {current,
     uni,
     {"672=255 673=255 674=254 641=1 640=0", "672=255 673=255 674=253 641=2 640=0",
      "672=255 673=255 674=251 641=4 640=0", "672=255 673=255 674=247 641=8 640=0",
      "672=255 673=255 674=239 641=16 640=0", "672=255 673=255 674=223 641=32 640=0",
      "672=255 673=255 674=191 641=64 640=0", "672=255 673=255 674=127 641=128 640=0"}},
};

TEST(MeterRouting, SwitchesTheChannelsRelayLineAndMeterForEveryChannelAndMode) {
  for (const RoutingCase& c : routing_cases) {
    TrimState state;
    state.output_kind = c.output_kind;
    state.polarity = c.polarity;
    for (state.channel = 0; state.channel <= last_channel; ++state.channel) {
      SCOPED_TRACE(std::string(c.writes[static_cast<std::size_t>(state.channel)]));
      BenchRecordingBus bus;
      PortIo io(bus);
      route_meter(state, io);
      EXPECT_EQ(writes_text(bus.accesses()), c.writes[static_cast<std::size_t>(state.channel)]);
    }
  }
}

TEST(MeterRouting, EveryRoutingReachesItsChannelAndStateOnTheBench) {
  testing::expect_every_routing_reaches_its_meter<TrimState>(Board::m539, m539_channel_count,
                                                             route_meter);
}

}  // namespace
}  // namespace trimbench::m539
