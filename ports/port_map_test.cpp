/*
 * Expands the port tables through covers, one port at a time, and compares them with spans written
 * as plain numbers, so a changed constant or a wrong count shows up.
 */
#include "ports/port_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>

namespace trimbench {
namespace {

std::set<std::uint16_t> covered(std::span<const PortRange> ranges) {
  std::set<std::uint16_t> ports;
  // The counter is an int because a 16-bit one would wrap from 65535 to 0 and never end the loop.
  for (int port = 0; port < 65536; ++port) {
    if (covers(ranges, static_cast<std::uint16_t>(port))) {
      ports.insert(static_cast<std::uint16_t>(port));
    }
  }
  return ports;
}

std::set<std::uint16_t> span_of(int first, int last) {
  std::set<std::uint16_t> ports;
  for (int port = first; port <= last; ++port) {
    ports.insert(static_cast<std::uint16_t>(port));
  }
  return ports;
}

TEST(PortMapTest, EachProgramAsksForExactlyItsPorts) {
  std::set<std::uint16_t> m517_calibration = span_of(704, 719);
  m517_calibration.merge(span_of(672, 673));
  m517_calibration.merge(span_of(736, 737));
  m517_calibration.merge(span_of(748, 750));
  std::set<std::uint16_t> m539_calibration = span_of(704, 721);
  m539_calibration.merge(span_of(640, 641));
  m539_calibration.merge(span_of(672, 675));

  EXPECT_EQ(covered(m517_demo_ports), span_of(704, 715));
  EXPECT_EQ(covered(m539_demo_ports), span_of(704, 705));
  EXPECT_EQ(covered(m517_calibration_ports), m517_calibration);
  EXPECT_EQ(covered(m539_calibration_ports), m539_calibration);
}

TEST(PortMapTest, CoversRangesReachingTheTopPort) {
  // 65534 + 2 does not fit in 16 bits, but covers subtracts instead: 65535 − 65534 = 1 is below 2.
  // The range with count 0 covers nothing, not even port 10.
  const PortRange top[] = {{65534, 2}, {10, 0}};
  EXPECT_EQ(covered(top), span_of(65534, 65535));
}

}  // namespace
}  // namespace trimbench
