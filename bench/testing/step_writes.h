#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bench/jig.h"
#include "bench/simulated_bench.h"

namespace trimbench::testing {

using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

// Channel 0's code parts, then its routing, as each calibration program writes them in a state.
Writes m517_unipolar_step(std::uint8_t high, std::uint8_t low);
Writes m517_bipolar_step(std::uint8_t high, std::uint8_t low);
Writes m517_loop_step(std::uint8_t high, std::uint8_t low);
Writes m539_unipolar_step(std::uint8_t high, std::uint8_t low);
Writes m539_bipolar_step(std::uint8_t high, std::uint8_t low);
Writes m539_loop_step(std::uint8_t high, std::uint8_t low);

// Any channel's calibration step in a state, as its board's program writes it: the state's
// calibration code, high part first, then every relay released but the state's way, and the
// state's meter selected for the channel alone.
Writes calibration_step(Board board, Connection connection);

void write_all(Bus& bus, const Writes& writes);

// The loopback test's pattern pass as a program makes it: every value from 0 to 255 written to
// both digital output bytes of the bench's board, and both input bytes read back.
void loopback_pass(SimulatedBench& bench);

}  // namespace trimbench::testing
