/*
 * Builds the port writes of calibration steps as lists of port and value in the order they are
 * sent, and plays such lists on a bus. The fixed steps spell out channel 0's writes number by
 * number, while calibration_step works them out for any channel from the board's jig wiring. The
 * loopback pass makes no list and drives a bench directly.
 */
#include "bench/testing/step_writes.h"

namespace trimbench::testing {

namespace {

Writes code_then(std::uint8_t high, std::uint8_t low, const Writes& routing) {
  // The high part must go first: the channel takes its code when the low byte is written, using
  // whatever the high latch then holds.
  Writes writes{{704, high}, {705, low}};
  writes.insert(writes.end(), routing.begin(), routing.end());
  return writes;
}

}  // namespace

Writes m517_unipolar_step(std::uint8_t high, std::uint8_t low) {
  // In a relay byte a cleared bit pulls a relay. 254 clears bit 0 of port 749, where the bipolar
  // step's 191 clears bit 6.
  return code_then(high, low, {{748, 255}, {736, 255}, {737, 255}, {749, 254}, {672, 1}, {673, 0}});
}

Writes m517_bipolar_step(std::uint8_t high, std::uint8_t low) {
  return code_then(high, low, {{748, 255}, {736, 255}, {737, 255}, {749, 191}, {672, 1}, {673, 0}});
}

Writes m517_loop_step(std::uint8_t high, std::uint8_t low) {
  // Port 748 is written twice: first 255 to let go, and only after 749 and 750 have let go too
  // 239, which clears bit 4.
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

Writes calibration_step(Board board, Connection connection) {
  const std::uint16_t code = calibration_code(board, connection.state);
  const auto register_port = static_cast<std::uint16_t>(board_base + 2 * connection.channel);
  // Code 4095 is split into 15 and 255.
  Writes writes{
      {register_port, static_cast<std::uint8_t>(code >> 8)},
      {static_cast<std::uint16_t>(register_port + 1), static_cast<std::uint8_t>(code & 255)}};
  const JigWiring& jig = jig_of(board);
  for (const std::uint16_t port : jig.relay_ports) {
    // Each relay port is written even if the wanted path has no line on it, so that relays pulled
    // by an earlier step let go. Lines of the path that lie on this port have their bits cleared.
    std::uint8_t value = relays_released;
    for (const RelayPath& path : jig.paths) {
      if (path.channel != connection.channel || path.state != connection.state) {
        continue;
      }
      for (std::size_t i = 0; i < path.line_count; ++i) {
        if (path.lines[i].port == port) {
          value = static_cast<std::uint8_t>(value & ~(1U << path.lines[i].bit));
        }
      }
    }
    writes.emplace_back(port, value);
  }
  const Meter meter = calibration_point(connection.state).meter;
  for (const std::uint16_t port : jig.select_ports) {
    // Select bits work the other way round from relay bits: 0 selects nothing and a set bit
    // selects.
    std::uint8_t value = 0;
    for (const SelectLine& select : jig.selects) {
      if (select.line.port == port && select.meter == meter &&
          select.channel == connection.channel) {
        value = static_cast<std::uint8_t>(value | (1U << select.line.bit));
      }
    }
    writes.emplace_back(port, value);
  }
  return writes;
}

void write_all(Bus& bus, const Writes& writes) {
  for (const auto& [port, value] : writes) {
    bus.write(port, value);
  }
}

void loopback_pass(SimulatedBench& bench) {
  const BoardTraits& board = traits_of(bench.state().header.board);
  // The counter is an int because a byte could never pass 255 and the loop would not end.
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
