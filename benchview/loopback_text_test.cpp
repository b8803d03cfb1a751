/*
 * Checks the text against the state a simulated bench keeps, never handing loopback_text a verdict
 * built by hand. The table of cases runs the program's whole loopback test with lines stuck
 * beforehand. The second test writes and reads the ports itself, so that it can look between two
 * steps: while the test runs, when a failure is first found, at the end and after a new start.
 */
#include "benchview/loopback_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/testing/bench_recording_bus.h"
#include "console/console.h"
#include "console/testing/recording_terminal.h"
#include "dio_test/loopback.h"
#include "ports/port_io.h"

namespace trimbench {
namespace {

struct StuckLine {
  int input;  // 0 or 1
  int bit;
  bool level;
};

// The calibration program's own loopback test, run on a bench with these lines stuck: what the
// view tells of it then, from the bench alone.
std::string verdict_after_test(Board board, const std::vector<StuckLine>& stuck) {
  const bool m539 = board == Board::m539;
  testing::BenchRecordingBus bus(board);
  testing::RecordingTerminal terminal{[&bus] { return bus.accesses().size(); }};
  Console console(
      terminal,
      {m539 ? "M-539" : "m517trim", m539 ? DisplayAdapter::monochrome : DisplayAdapter::colour}, 0);
  PortIo io(bus);
  SimulatedBench& bench = bus.bench();
  const BoardTraits& traits = traits_of(board);
  for (const StuckLine& line : stuck) {
    // Lines are stuck before the test runs, since its reads are what find them; line.input picks
    // the port among the board's digital inputs.
    bench.stick_input_bit(traits.digital_inputs[static_cast<std::size_t>(line.input)], line.bit,
                          line.level);
  }
  // Sticking lines must not by itself count as a test.
  EXPECT_EQ(loopback_text(loopback_verdict(bench.state()), 78), "D/I/O: no loopback test seen yet");
  dio_loopback_test(console, io, m539 ? m539_dio_ports : m517_dio_ports);
  return loopback_text(loopback_verdict(bench.state()), 78);
}

// The verdict stays, whatever the program draws over its own, until the next test.
TEST(LoopbackText, TellsWhichLinesTheLastTestFoundFailingAndWhichWay) {
  // The last case would take 145 characters in words, so it falls back to the map, which fills the
  // 78 columns exactly.
  const struct {
    const char* name;
    Board board;
    std::vector<StuckLine> stuck;
    std::string verdict;
  } cases[] = {
      {"a sound loopback", Board::m539, {}, "D/I/O: all 16 lines good"},
      {"two lines of the first input",
       Board::m539,
       {{0, 3, true}, {0, 5, false}},
       "D/I/O: 2 lines failed: input 1 bit 3 stuck at 1, bit 5 stuck at 0"},
      {"one line of each",
       Board::m517,
       {{0, 0, false}, {1, 7, true}},
       "D/I/O: 2 lines failed: input 1 bit 0 stuck at 0, input 2 bit 7 stuck at 1"},
      {"one line", Board::m517, {{1, 2, true}}, "D/I/O: 1 line failed: input 2 bit 2 stuck at 1"},
      {"more than the words fit",
       Board::m517,
       {{0, 0, true}, {0, 1, true}, {0, 2, true}, {0, 3, true}, {1, 4, false}, {1, 6, false}},
       "D/I/O: 6 lines failed, bit 0 first, - good: input 1 1111----, input 2 ----0-0-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict_after_test(c.board, c.stuck), c.verdict);
  }
}

TEST(LoopbackText, ATestStartsAfreshAndALineThatChangedWayIsToldSo) {
  SimulatedBench bench(Board::m517);
  bench.write(716, 0);
  EXPECT_EQ(loopback_text(loopback_verdict(bench.state()), 78), "D/I/O: the loopback test runs");
  // Stuck high while zeros are written, bit 1 reads 1 where 0 is expected: the first way of
  // failing.
  bench.stick_input_bit(718, 1, true);
  bench.write(716, 0);
  bench.write(717, 0);
  const std::uint64_t changes = load(bench.state().changes);
  bench.read(718);
  EXPECT_EQ(load(bench.state().changes), changes + 1) << "a view is told of what the read found";
  bench.read(718);
  EXPECT_EQ(load(bench.state().changes), changes + 1) << "and only once";
  // The same bit now reads 0 under a pattern of ones, and the two failures merge into one line,
  // wrong both ways.
  bench.stick_input_bit(718, 1, false);
  bench.write(716, 255);
  bench.write(717, 255);
  bench.read(718);
  EXPECT_EQ(loopback_text(loopback_verdict(bench.state()), 78), "D/I/O: the loopback test runs")
      << "not done until the last pattern's second input";
  bench.read(719);
  EXPECT_EQ(loopback_text(loopback_verdict(bench.state()), 78),
            "D/I/O: 1 line failed: input 1 bit 1 wrong both ways");
  // The words need 51 characters, which fit in 78 but not in 40, so the same verdict comes out as
  // the map.
  EXPECT_EQ(loopback_text(loopback_verdict(bench.state()), 40),
            "D/I/O: 1 line failed, bit 0 first, - good: input 1 -x------, input 2 --------");
  bench.clear_faults();
  // Writing 0 to 716 after a finished test puts the verdict back to running and drops the failure
  // found before.
  bench.write(716, 0);
  EXPECT_EQ(loopback_text(loopback_verdict(bench.state()), 78), "D/I/O: the loopback test runs");
  bench.read(719);
  EXPECT_EQ(loopback_verdict(bench.state()).failed_count, 0U) << "started afresh";
}

}  // namespace
}  // namespace trimbench
