#pragma once

#include <string>
#include <vector>

#include "bench/jig.h"
#include "bench/shared_bench.h"

namespace trimbench::testing {

// A channel and the output of it that a program routes to the meter: the one connection the
// meter should then see.
std::string connection_name(Connection connection);  // "channel 3 bipolar"

// Every output of every channel, then all of them backwards, so that each routing also
// follows one of another state.
std::vector<Connection> every_connection(int channel_count);

// The selected meter reaches exactly the channel and output routed; the other one nothing.
void expect_routed(const SharedBench& state, Connection connection);

}  // namespace trimbench::testing
