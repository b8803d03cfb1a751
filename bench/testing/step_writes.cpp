#include "bench/testing/step_writes.h"

namespace trimbench::testing {

namespace {

Writes code_then(std::uint8_t high, std::uint8_t low, const Writes& routing) {
  Writes writes{{704, high}, {705, low}};
  writes.insert(writes.end(), routing.begin(), routing.end());
  return writes;
}

}  // namespace

Writes m517_unipolar_step(std::uint8_t high, std::uint8_t low) {
  return code_then(high, low, {{748, 255}, {736, 255}, {737, 255}, {749, 254}, {672, 1}, {673, 0}});
}

Writes m517_bipolar_step(std::uint8_t high, std::uint8_t low) {
  return code_then(high, low, {{748, 255}, {736, 255}, {737, 255}, {749, 191}, {672, 1}, {673, 0}});
}

Writes m517_loop_step(std::uint8_t high, std::uint8_t low) {
  return code_then(
      high, low,
      {{748, 255}, {749, 255}, {750, 255}, {748, 239}, {736, 255}, {737, 255}, {673, 1}, {672, 0}});
}

Writes m539_unipolar_step(std::uint8_t high, std::uint8_t low) {
  return code_then(high, low, {{673, 255}, {674, 255}, {674, 255}, {672, 253}, {640, 1}, {641, 0}});
}

Writes m539_bipolar_step(std::uint8_t high, std::uint8_t low) {
  return code_then(high, low, {{673, 255}, {674, 255}, {674, 255}, {672, 254}, {640, 1}, {641, 0}});
}

Writes m539_loop_step(std::uint8_t high, std::uint8_t low) {
  return code_then(high, low, {{672, 255}, {673, 255}, {674, 254}, {641, 1}, {640, 0}});
}

void write_all(SimulatedBench& bench, const Writes& writes) {
  for (const auto& [port, value] : writes) {
    bench.write(port, value);
  }
}

void loopback_pass(SimulatedBench& bench) {
  const BoardTraits& board = traits_of(bench.state().header.board);
  for (int pattern = 0; pattern <= 255; ++pattern) {
    for (const std::uint16_t port : board.digital_outputs) {
      bench.write(port, static_cast<std::uint8_t>(pattern));
    }
    for (const std::uint16_t port : board.digital_inputs) {
      bench.read(port);
    }
  }
}

}  // namespace trimbench::testing
