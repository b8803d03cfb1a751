#pragma once

#include <cstdint>
#include <utility>
#include <vector>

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

void write_all(SimulatedBench& bench, const Writes& writes);

}  // namespace trimbench::testing
