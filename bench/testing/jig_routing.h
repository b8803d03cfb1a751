#pragma once

#include <string>
#include <vector>

#include "bench/jig.h"
#include "bench/shared_bench.h"

namespace trimbench::testing {

// A channel and the output of it that a program routes to the meter.
struct Routing {
  int channel;
  CalibrationState state;
};

std::string routing_name(Routing routing);  // "channel 3 bipolar"

// Every output of every channel, then all of them backwards, so that each routing also
// follows one of another state.
std::vector<Routing> every_routing(int channel_count);

// The selected meter reaches exactly the channel and output routed; the other one nothing.
void expect_routed(const SharedBench& state, Routing routing);

}  // namespace trimbench::testing
