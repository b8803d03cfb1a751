/*
 * Records each port write in the shared bench and judges what it moved. The constructor works out
 * the board's code ports and jig ports once; take() then keeps its results in the SharedBench
 * alone.
 */
#include "bench/port_writes.h"

#include "bench/board_model.h"
#include "bench/jig.h"
#include "bench/program_asks.h"

namespace trimbench {

namespace {

constexpr std::uint8_t code_high_bits = 0x0F;
constexpr unsigned jig_ports_base = 640;

// A port below the base wraps to a huge bit number and fails the range check. Port 748 gives bit
// 108: word 1, bit 44.
bool among(const std::array<std::uint64_t, 2>& ports, std::uint16_t port) {
  const unsigned bit = unsigned{port} - jig_ports_base;
  return bit < 128 && ((ports[bit / 64] >> (bit % 64)) & 1U) != 0;
}

}  // namespace

PortWrites::PortWrites(Board board)
    : board_(board), code_ports_(2 * static_cast<unsigned>(traits_of(board).channels)) {
  const JigWiring& jig = jig_of(board);
  for (const auto& group : {jig.relay_ports, jig.select_ports}) {
    for (const std::uint16_t port : group) {
      const unsigned bit = unsigned{port} - jig_ports_base;
      jig_ports_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
}

bool PortWrites::take(SharedBench& state, std::uint16_t port, std::uint8_t value,
                      bool changed_beside) const {
  std::uint8_t& latch = state.latches[port];
  bool changed = changed_beside || load(latch) != value;
  store(latch, value);

  // Only the program that has the bench writes its ports, so the count has one writer, and the
  // write is in its place before the count that shows it.
  const std::uint64_t written = load(state.writes);
  store(state.recent_writes[written % recent_write_count], PortWrite{port, value, 0});
  shared(state.writes).store(written + 1, std::memory_order_release);

  const unsigned offset = unsigned{port} - unsigned{board_base};
  bool reading_may_move = changed && among(jig_ports_, port);
  // The even port only latches the high bits; the odd one completes the code. High 8 and low 0
  // make 2048.
  if (offset < code_ports_ && (offset & 1U) != 0) {
    BenchChannel& channel = state.channels[offset / 2];
    const auto high = static_cast<unsigned>(load(state.latches[port - 1]) & code_high_bits);
    const auto code = static_cast<std::uint16_t>(high << 8 | value);
    // Compared apart from the latch: the same low byte after a new high byte still makes a new
    // code.
    if (load(channel.code) != code) {
      changed = true;
      reading_may_move = is_calibration_code(board_, code);
    }
    store(channel.code, code);
  }
  if (changed) {
    note_change(state);
  }
  return reading_may_move;
}

}  // namespace trimbench
