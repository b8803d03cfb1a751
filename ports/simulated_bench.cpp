/*
 * Keeps one latch byte per port and works out an input's reading from the latch that feeds it,
 * with the fault masks laid over it at the moment of reading. Faults never alter the latches, so
 * clearing them brings the written byte back at the next read.
 */
#include "ports/simulated_bench.h"

#include <cstddef>
#include <stdexcept>
#include <string>

#include "ports/port_map.h"

namespace trimbench {
namespace {

// The digital inputs of both boards are four consecutive ports, so one index serves the faults.
constexpr std::uint16_t first_input = m517_digital_in_first;
static_assert(m517_digital_in_second == first_input + 1);
static_assert(m539_digital_io_first == first_input + 2);
static_assert(m539_digital_io_second == first_input + 3);

bool is_input(std::uint16_t port) {
  return port >= first_input && port - first_input < 4;
}

std::size_t input_index(std::uint16_t input_port) {
  return static_cast<std::size_t>(input_port - first_input);
}

// The M-539 ports fall to the default and name themselves, since their output and input share a
// port.
std::uint16_t looped_back_from(std::uint16_t input_port) {
  switch (input_port) {
    case m517_digital_in_first:
      return m517_digital_out_first;
    case m517_digital_in_second:
      return m517_digital_out_second;
    default:
      return input_port;
  }
}

}  // namespace

SimulatedBench::SimulatedBench() {
  // An input read before the first write then gives 255, the same as an empty bus.
  latches_.fill(255);
}

void SimulatedBench::write(std::uint16_t port, std::uint8_t value) {
  latches_[port] = value;
}

std::uint8_t SimulatedBench::read(std::uint16_t port) {
  if (!is_input(port)) {
    return 255;
  }
  const InputFault& fault = faults_[input_index(port)];
  const unsigned value = latches_[looped_back_from(port)];
  // With 0x40 latched, stuck_low 0x40 and stuck_high 0x02, the result is 0x02.
  return static_cast<std::uint8_t>((value & ~unsigned{fault.stuck_low}) | fault.stuck_high);
}

void SimulatedBench::stick_input_bit(std::uint16_t input_port, int bit, bool level) {
  if (!is_input(input_port) || bit < 0 || bit > 7) {
    throw std::invalid_argument("no input bit " + std::to_string(bit) + " at port " +
                                std::to_string(input_port));
  }
  InputFault& fault = faults_[input_index(input_port)];
  const auto mask = static_cast<std::uint8_t>(1U << bit);
  const auto others = static_cast<std::uint8_t>(~mask);
  // Each call sets the bit in one mask and removes it from the other, so no bit stands in both and
  // the latest level wins.
  fault.stuck_low =
      static_cast<std::uint8_t>(level ? fault.stuck_low & others : fault.stuck_low | mask);
  fault.stuck_high =
      static_cast<std::uint8_t>(level ? fault.stuck_high | mask : fault.stuck_high & others);
}

void SimulatedBench::clear_faults() {
  faults_.fill(InputFault{});
}

}  // namespace trimbench
