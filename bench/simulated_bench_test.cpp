/*
 * Checks the simulated bench through port writes and reads and through the shared record behind
 * them. Most tests build a bench, write bytes, and compare what reads, latches, channel codes or
 * counters then show; those with a table build a new bench for each case, so nothing carries over
 * from one to the next. Other tests act on the record itself with free functions that free input
 * lines, turn trimmers, move jumpers or change the reference. The last test maps one record into
 * two processes and has both change the same input byte at once.
 */
#include "bench/simulated_bench.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ports/port_map.h"

namespace trimbench {
namespace {

TEST(SimulatedBenchTest, DigitalInputsReadBackTheirOutputs) {
  struct Case {
    std::uint16_t written;
    std::uint16_t read;
  };
  // On the M-517 an output is read back at an input port of its own, while on the M-539 one port
  // is both written and read, so its pairs name the same port twice.
  const Case cases[] = {
      {m517_digital_out_first, m517_digital_in_first},
      {m517_digital_out_second, m517_digital_in_second},
      {m539_digital_io_first, m539_digital_io_first},
      {m539_digital_io_second, m539_digital_io_second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    SimulatedBench bench;
    EXPECT_EQ(bench.read(c.read), 255) << "before any write";
    // 255 is left out because an unwritten input reads as 255 too, and a read that missed the
    // write would then pass.
    for (const std::uint8_t value : std::array<std::uint8_t, 4>{0, 1, 0x5a, 254}) {
      bench.write(c.written, value);
      EXPECT_EQ(bench.read(c.read), value);
    }
  }
}

TEST(SimulatedBenchTest, OtherPortsLatchButReadAs255) {
  SimulatedBench bench;
  // The ports take in both ends of the 16-bit range, a channel's code port (704), an M-517 digital
  // output (717) and a relay port (749). None of them is an input of the default board, so a read
  // finds 255 even though the latch holds the 7.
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
  // Bit 0 held at 0 turns 255 into 254, bit 3 held at 1 turns 0 into 8, and bit 7 held at 0 turns
  // 0x80 into 0. The last case holds bit 3 at the level already written, so 8 stays 8 and the
  // fault is invisible.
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
    // No second write follows: once the faults are gone the input must show the latched byte
    // again, which it can only do if the fault never altered the latch.
    bench.clear_faults();
    EXPECT_EQ(bench.read(c.input), c.written);
  }
}

TEST(SimulatedBenchTest, FaultsAccumulateAndTheLastLevelOfABitHolds) {
  SimulatedBench bench;
  bench.stick_input_bit(m517_digital_in_first, 1, true);
  bench.stick_input_bit(m517_digital_in_first, 6, true);
  bench.stick_input_bit(m517_digital_in_first, 6, false);
  // 0x40 sets bit 6 alone. The later call for bit 6 holds it at 0, and bit 1 is held at 1, so the
  // byte reads 0x02; had the first call for bit 6 won, it would read 0x42.
  bench.write(m517_digital_out_first, 0x40);
  EXPECT_EQ(bench.read(m517_digital_in_first), 0x02);
  EXPECT_EQ(bench.read(m517_digital_in_second), 255) << "the other byte stays sound";
}

TEST(SimulatedBenchTest, RefusesFaultsOnNonInputs) {
  SimulatedBench bench;
  // An output port is refused even with a bit in range, and for an input port the bits just
  // outside 0 to 7, 8 and -1, are refused.
  EXPECT_THROW(bench.stick_input_bit(m517_digital_out_first, 0, true), std::invalid_argument);
  EXPECT_THROW(bench.stick_input_bit(m517_digital_in_first, 8, true), std::invalid_argument);
  EXPECT_THROW(bench.stick_input_bit(m517_digital_in_first, -1, true), std::invalid_argument);
}

TEST(SimulatedBenchTest, FreeingALineLeavesTheOthersStuck) {
  SimulatedBench bench;
  bench.stick_input_bit(m517_digital_in_first, 1, true);
  bench.stick_input_bit(m517_digital_in_first, 2, false);
  free_input_bit(bench.state(), m517_digital_in_first, 1);
  // 0x04 sets bit 2 and leaves bit 1 clear. The freed bit 1 follows the latch to 0 and bit 2 is
  // still held at 0, so the byte reads 0. It would read 2 if bit 1 were still stuck, and 4 if
  // freeing it had freed bit 2 as well.
  bench.write(m517_digital_out_first, 0x04);
  EXPECT_EQ(bench.read(m517_digital_in_first), 0);
  EXPECT_THROW(free_input_bit(bench.state(), 717, 0), std::invalid_argument);
}

TEST(SimulatedBenchTest, AChannelTakesItsCodeWhenTheLowByteIsWritten) {
  struct Case {
    const char* name;
    Board board;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    int channel;
    std::uint16_t code;
  };
  // A code is the low four bits of the high latch times 256, plus the low byte, and channel n has
  // ports 704 + 2n and 705 + 2n. So 15 and 255 make 4095, and 0x1F and 0x10 make 0xF10. A lone low
  // byte of 1 finds the high latch at its starting 255 and makes 0xF01.
  const Case cases[] = {
      {"high part alone", Board::m517, {{704, 15}}, 0, 0},
      {"full scale", Board::m517, {{704, 15}, {705, 255}}, 0, 4095},
      {"a new high part waits for the low",
       Board::m517,
       {{704, 15}, {705, 255}, {704, 8}},
       0,
       4095},
      {"mid-scale", Board::m517, {{704, 15}, {705, 255}, {704, 8}, {705, 0}}, 0, 2048},
      {"only four bits of the high part count", Board::m517, {{710, 0x1F}, {711, 0x10}}, 3, 0xF10},
      {"a computed 4096 goes out as 16 and 0", Board::m517, {{706, 16}, {707, 0}}, 1, 0},
      {"low byte alone takes the high latch as it stands", Board::m517, {{715, 1}}, 5, 0xF01},
      {"the M-539's last channel", Board::m539, {{718, 8}, {719, 0}}, 7, 2048},
      {"the M-517's digital outputs are no channel", Board::m517, {{716, 15}, {717, 255}}, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedBench bench(c.board);
    for (const auto& [port, value] : c.writes) {
      bench.write(port, value);
    }
    EXPECT_EQ(bench.state().channels[static_cast<std::size_t>(c.channel)].code, c.code);
  }
}

TEST(SimulatedBenchTest, CountsChangesOnlyWhenSomethingMoves) {
  SimulatedBench bench;
  const std::uint64_t fresh = bench.state().changes;
  bench.write(749, 247);
  const std::uint64_t after_one = bench.state().changes;
  // Only growth is asked for, not an amount, so one write may count as more than one change.
  EXPECT_GT(after_one, fresh);
  bench.write(749, 247);
  bench.read(718);
  EXPECT_EQ(bench.state().changes, after_one) << "the same byte again changes nothing";
  // The repeated write is no change but still counts as a write; the read of 718 counts as
  // neither.
  EXPECT_EQ(bench.state().writes, 2U);
  bench.write(704, 255);  // the latch already holds 255
  bench.write(705, 0);    // but the code moves from 0 to 3840
  EXPECT_GT(bench.state().changes, after_one);
}

TEST(SimulatedBenchTest, KeepsTheLastSixteenWrites) {
  SimulatedBench bench;
  for (int i = 0; i < 20; ++i) {
    bench.write(static_cast<std::uint16_t>(700 + i), static_cast<std::uint8_t>(i));
  }
  const SharedBench& state = bench.state();
  EXPECT_EQ(state.writes, 20U);
  // Write n lies in slot n modulo the slot count. With sixteen slots, writes 16 to 19 have taken
  // slots 0 to 3 from the first four writes, so the oldest one left is number 4.
  for (std::uint64_t n = 4; n < 20; ++n) {
    const PortWrite& write = state.recent_writes[n % recent_write_count];
    EXPECT_EQ(write.port, 700 + n);
    EXPECT_EQ(write.value, n);
  }
}

// A hand's change starts from what the record reads as, whatever it holds, and stays in range.
TEST(SimulatedBenchTest, AHandsChangeStartsFromWhatTheBenchShows) {
  SimulatedBench bench(Board::m539);
  SharedBench& state = bench.state();
  state.channels[2].trimmer_positions[1] = std::numeric_limits<std::int32_t>::max();
  state.channels[2].trimmer_positions[0] = -4990;
  state.channels[2].jumper = static_cast<Jumper>(9);
  state.reference_volts = 77;
  const std::uint64_t changes = state.changes;
  // The stored maximum has to be brought into range before the turn is added; adding 1 to it as it
  // stands would overflow the 32-bit position.
  EXPECT_EQ(turn_trimmer(state, 2, Trimmer::unipolar_full_scale, 1), trimmer_travel);
  // From -4990 a turn of -100 would pass the end of travel, so it stops at -5000. The next turn,
  // of 30, starts from that stop and reaches -4970.
  EXPECT_EQ(turn_trimmer(state, 2, Trimmer::bipolar_zero, -100), -trimmer_travel);
  EXPECT_EQ(turn_trimmer(state, 2, Trimmer::bipolar_zero, 30), -4970);
  EXPECT_EQ(move_jumper(state, 2), Jumper::bipolar) << "an unknown jumper reads as unipolar";
  EXPECT_EQ(move_jumper(state, 2), Jumper::unipolar);
  EXPECT_EQ(change_reference(state), 10) << "an unknown reference reads as 5 V";
  EXPECT_EQ(change_reference(state), 5);
  // Three turns, two jumper moves and two reference changes count one each, the turn that ends at
  // the stop included.
  EXPECT_EQ(state.changes, changes + 7);
}

// Two processes setting lines of one input byte at the same time, each its own four, over many
// rounds. Each finds its own lines as it left them after every change, whatever the other did
// meanwhile, and at the end all are free: no setting is lost.
TEST(SimulatedBenchTest, TwoProcessesSettingLinesOfOneByteLoseNothing) {
  constexpr int rounds = 20000;
  struct Shared {
    SharedBench state;
    std::atomic<int> ready;
  };
  // The mapping is shared so that both forked children work on the same record; with a private one
  // each would change its own copy and never meet the other.
  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* shared = new (memory) Shared{};
  make_fresh_bench(shared->state, Board::m517);
  const BoardTraits& board = traits_of(Board::m517);

  // The number of rounds in which a line of its own was not as it had left it.
  const auto set_lines = [&](int first_bit) {
    const auto own_lines_are = [&](int round, bool stuck) {
      // Levels alternate with round plus bit: in round 0 bits 0 and 2 are held at 1 and bits 1 and
      // 3 at 0, and in round 1 the other way round. A level left over from the round before is
      // therefore seen as wrong.
      for (int bit = first_bit; bit < first_bit + 4; ++bit) {
        const LineFault level =
            (round + bit) % 2 == 0 ? LineFault::stuck_at_1 : LineFault::stuck_at_0;
        if (line_fault(shared->state, board, 0, bit) != (stuck ? level : LineFault::sound)) {
          return false;
        }
      }
      return true;
    };
    // Each process counts itself in and spins until both are there, so that their rounds overlap;
    // otherwise the first could be done before the second starts.
    shared->ready.fetch_add(1);
    while (shared->ready.load() < 2) {
    }
    int spoilt = 0;
    for (int round = 0; round < rounds; ++round) {
      bool kept = true;
      for (int bit = first_bit; bit < first_bit + 4; ++bit) {
        stick_input_bit(shared->state, 718, bit, (round + bit) % 2 == 0);
      }
      kept = own_lines_are(round, true) && kept;
      for (int bit = first_bit; bit < first_bit + 4; ++bit) {
        free_input_bit(shared->state, 718, bit);
      }
      kept = own_lines_are(round, false) && kept;
      spoilt += kept ? 0 : 1;
    }
    return spoilt;
  };
  std::array<pid_t, 2> setters{};
  for (std::size_t i = 0; i < setters.size(); ++i) {
    setters[i] = fork();
    if (setters[i] == 0) {
      // An exit status keeps only eight bits, so 256 spoilt rounds would look like 0 without the
      // cap. _exit leaves at once, without the exit handlers and buffered output the child has
      // inherited from the test program.
      _exit(std::min(set_lines(static_cast<int>(4 * i)), 100));
    }
  }
  for (const pid_t setter : setters) {
    int status = 0;
    ASSERT_EQ(waitpid(setter, &status, 0), setter);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "rounds with a line lost (up to 100)";
  }
  const InputFault left = shared->state.input_faults[0];
  EXPECT_EQ(left.stuck_low | left.stuck_high, 0) << "every line freed";
  munmap(memory, sizeof(Shared));
}

}  // namespace
}  // namespace trimbench
