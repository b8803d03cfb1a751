/*
 * Checks the simulated bench through its public calls: the loopback from outputs to inputs, the
 * latching of other ports, and input faults. Apart from the refusals, the tests write a port and
 * compare what read() gives with what latched() keeps, which tells a fault on the input side from
 * a changed latch.
 */
#include "ports/simulated_bench.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "ports/port_map.h"

namespace trimbench {
namespace {

TEST(SimulatedBenchTest, DigitalInputsReadBackTheirOutputs) {
  struct Case {
    std::uint16_t written;
    std::uint16_t read;
  };
  const Case cases[] = {
      {m517_digital_out_first, m517_digital_in_first},
      {m517_digital_out_second, m517_digital_in_second},
      {m539_digital_io_first, m539_digital_io_first},
      {m539_digital_io_second, m539_digital_io_second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // A new bench for each case, so the read before any write can't see what an earlier case
    // wrote.
    SimulatedBench bench;
    EXPECT_EQ(bench.read(c.read), 255) << "before any write";
    for (const std::uint8_t value : std::array<std::uint8_t, 4>{0, 1, 0x5a, 254}) {
      bench.write(c.written, value);
      EXPECT_EQ(bench.read(c.read), value);
    }
  }
}

TEST(SimulatedBenchTest, OtherPortsLatchButReadAs255) {
  SimulatedBench bench;
  // The list takes in both ends of the port range, 0 and 65535, so the latch array must cover all
  // 65536 ports.
  for (const std::uint16_t port : std::array<std::uint16_t, 5>{0, 704, 717, 749, 65535}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(bench.latched(port), 255) << "before any write";
    bench.write(port, 7);
    EXPECT_EQ(bench.latched(port), 7);
    EXPECT_EQ(bench.read(port), 255);
  }
  EXPECT_EQ(bench.read(m517_digital_in_first), 255) << "input read back from 716, not 717";
}

TEST(SimulatedBenchTest, StuckBitsOverrideWhatIsReadBack) {
  struct Case {
    std::uint16_t input;
    std::uint16_t output;
    int bit;
    bool level;
    std::uint8_t written;
    std::uint8_t read;
  };
  // 255 with bit 0 held low reads 254, and 0 with bit 3 held high reads 8. In the last row the
  // held level agrees with the written bit, so the byte comes back unchanged.
  const Case cases[] = {
      {m517_digital_in_first, m517_digital_out_first, 0, false, 255, 254},
      {m517_digital_in_second, m517_digital_out_second, 3, true, 0, 8},
      {m539_digital_io_first, m539_digital_io_first, 7, false, 0x80, 0},
      {m539_digital_io_second, m539_digital_io_second, 3, true, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    SimulatedBench bench;
    bench.stick_input_bit(c.input, c.bit, c.level);
    bench.write(c.output, c.written);
    EXPECT_EQ(bench.read(c.input), c.read);
    EXPECT_EQ(bench.latched(c.output), c.written) << "the fault is on the input side";
    bench.clear_faults();
    EXPECT_EQ(bench.read(c.input), c.written);
  }
}

TEST(SimulatedBenchTest, FaultsAccumulateAndTheLastLevelOfABitHolds) {
  SimulatedBench bench;
  bench.stick_input_bit(m517_digital_in_first, 1, true);
  bench.stick_input_bit(m517_digital_in_first, 6, true);
  bench.stick_input_bit(m517_digital_in_first, 6, false);
  // 0x40 sets bit 6 alone. That bit was last held low and is lost, while bit 1 is still held high,
  // which leaves 0x02.
  bench.write(m517_digital_out_first, 0x40);
  EXPECT_EQ(bench.read(m517_digital_in_first), 0x02);
  EXPECT_EQ(bench.read(m517_digital_in_second), 255) << "the other byte stays sound";
}

// An output port is refused even with a good bit number, and on a good port the bits just outside
// 0 to 7 are refused.
TEST(SimulatedBenchTest, RefusesFaultsOnNonInputs) {
  SimulatedBench bench;
  EXPECT_THROW(bench.stick_input_bit(m517_digital_out_first, 0, true), std::invalid_argument);
  EXPECT_THROW(bench.stick_input_bit(m517_digital_in_first, 8, true), std::invalid_argument);
  EXPECT_THROW(bench.stick_input_bit(m517_digital_in_first, -1, true), std::invalid_argument);
}

}  // namespace
}  // namespace trimbench
