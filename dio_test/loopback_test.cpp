/*
 * Runs the loopback test on a simulated port bus and checks what it leaves behind: screen rows 20
 * and 22, the bell count and the ordered log of port accesses. A faulty board is made by sticking
 * input bits on the bus before the run, so the written patterns stay right and only the read-back
 * differs. The expected logs are rebuilt step by step and compared in order. The marks are also
 * drawn directly, with no port access.
 */
#include "dio_test/loopback.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/testing/screen_text.h"
#include "launch/testing/headless_run.h"

namespace trimbench {
namespace {

using testing::PortAccess;

// The ports come from the argument of dio_loopback_test, so this one bench serves the M-539 ports
// too.
struct Bench : testing::HeadlessRun {
  Bench() : HeadlessRun({"m517trim", DisplayAdapter::colour}) {}
};

struct StuckBit {
  std::uint16_t port;
  int bit;
  bool level;
};

struct LoopbackCase {
  std::string_view name;
  std::vector<StuckBit> faults;
  std::string_view marks;    // row 20
  std::string_view verdict;  // row 22
  // In the table a sound run beeps once and a failing one its error count plus two: 8 errors give
  // 10, 7 give 9.
  int beeps;
  std::vector<PortAccess> last_writes;  // to the jig's read-back ports
};

// Sticks bits 0 to 7 one by one, so the port reads 0 or 255 whatever is written.
std::vector<StuckBit> whole_byte_stuck(std::uint16_t port, bool level) {
  std::vector<StuckBit> faults;
  for (int bit = 0; bit < 8; ++bit) {
    faults.push_back({port, bit, level});
  }
  return faults;
}

// The jig ends with 255 minus the mask of failed bits. With bit 3 stuck at 1, the walk's step for
// bit 3 reads back right and the other seven fail, so the mask is 247, the jig shows 8 and the
// only O on the right is the stuck line itself.
const LoopbackCase loopback_cases[] = {
    {"sound loopback",
     {},
     "          O   O   O   O   O   O   O   O   O   O   O   O   O   O   O   O",
     "                    ********   THE D/I/O IS GOOD   ************",
     1,
     {{'w', 748, 0}, {'w', 749, 0}}},
    {"first input byte stuck at 0",
     whole_byte_stuck(718, false),
     "          X   X   X   X   X   X   X   X   O   O   O   O   O   O   O   O",
     "              ******  FOUND ERRROR ........ERROR COUNT: 8 *****",
     10,
     {{'w', 748, 0}, {'w', 749, 255}}},
    {"bit 3 of the second input byte stuck at 1",
     {{719, 3, true}},
     "          O   O   O   O   O   O   O   O   X   X   X   X   O   X   X   X",
     "              ******  FOUND ERRROR ........ERROR COUNT: 7 *****",
     9,
     {{'w', 748, 255}, {'w', 749, 8}}},
};

TEST(DioLoopbackTest, ReportsTheVerdictMarksAndFailingLines) {
  for (const LoopbackCase& c : loopback_cases) {
    SCOPED_TRACE(c.name);
    // A new bench for each case, so that faults, bells and the log do not carry over.
    Bench bench;
    for (const StuckBit& fault : c.faults) {
      bench.bus.bench().stick_input_bit(fault.port, fault.bit, fault.level);
    }

    dio_loopback_test(bench.console, bench.io, m517_dio_ports);

    EXPECT_EQ(testing::row_text(bench.console.screen(), 20), c.marks);
    EXPECT_EQ(testing::row_text(bench.console.screen(), 22), c.verdict);
    EXPECT_EQ(bench.terminal.bells, c.beeps);
    const std::vector<PortAccess> writes = bench.bus.writes();
    // Needs at least two writes in the log, and takes both iterators from the one local vector.
    EXPECT_EQ(std::vector<PortAccess>(writes.end() - 2, writes.end()), c.last_writes);
  }
}

TEST(DioLoopbackTest, WritesEachPatternReadsItBackAndShowsItOnTheJig) {
  Bench bench;
  dio_loopback_test(bench.console, bench.io, m517_dio_ports);

  std::vector<PortAccess> expected;
  // An int counter, as an eight-bit one would wrap from 255 to 0 and never end the loop.
  for (int p = 0; p <= 255; ++p) {
    const auto pattern = static_cast<std::uint8_t>(p);
    const auto shown = static_cast<std::uint8_t>(255 - p);
    expected.insert(expected.end(), {{'w', 716, pattern},
                                     {'w', 717, pattern},
                                     {'r', 718, pattern},
                                     {'r', 719, pattern},
                                     {'w', 748, shown},
                                     {'w', 749, shown}});
  }
  // The whole log must match, 256 patterns of six accesses, so a sound board gets no walk
  // afterwards.
  EXPECT_EQ(bench.bus.accesses(), expected);
}

TEST(DioLoopbackTest, WalksOneBitThroughBothBytesAndShowsTheFailuresOnTheJig) {
  Bench bench;
  bench.bus.bench().stick_input_bit(718, 0, true);
  dio_loopback_test(bench.console, bench.io, m517_dio_ports);

  // Bit 0 of the first byte reads 1 in every step but the first.
  std::vector<PortAccess> expected;
  int first_mask = 0;
  for (int bit = 1; bit <= 128; bit *= 2) {
    const auto b = static_cast<std::uint8_t>(bit);
    // The stuck bit is added to what was written: step 4 reads 5, and the jig shows 250.
    const auto first = static_cast<std::uint8_t>(bit | 1);
    expected.insert(expected.end(), {{'w', 716, b},
                                     {'w', 717, b},
                                     {'r', 718, first},
                                     {'r', 719, b},
                                     {'w', 748, static_cast<std::uint8_t>(255 - first)},
                                     {'w', 749, static_cast<std::uint8_t>(255 - bit)}});
    // Step 1 expects bit 0 set, so it passes. Each later step fails and adds its bit to the mask:
    // after 2 and 4 the mask is 6 and the jig shows 249.
    if (bit != 1) {
      first_mask += bit;
      expected.insert(expected.end(),
                      {{'w', 748, static_cast<std::uint8_t>(255 - first_mask)}, {'w', 749, 255}});
    }
  }
  const auto& accesses = bench.bus.accesses();
  // Must stop the test here, as a shorter log would put the start of the tail before its
  // beginning.
  ASSERT_GE(accesses.size(), expected.size());
  EXPECT_EQ(std::vector<PortAccess>(accesses.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                    accesses.end()),
            expected);
  EXPECT_EQ(testing::row_text(bench.console.screen(), 22),
            "              ******  FOUND ERRROR ........ERROR COUNT: 7 *****");
}

TEST(DioLoopbackTest, ASecondFailingRunReportsTheSame) {
  Bench bench;
  bench.bus.bench().stick_input_bit(719, 5, false);
  dio_loopback_test(bench.console, bench.io, m517_dio_ports);
  // Copied before the log is cleared, for comparison with the second run.
  const std::vector<PortAccess> first_run = bench.bus.accesses();
  const std::string first_verdict = testing::row_text(bench.console.screen(), 22);
  bench.bus.clear();

  dio_loopback_test(bench.console, bench.io, m517_dio_ports);

  EXPECT_EQ(bench.bus.accesses(), first_run);
  EXPECT_EQ(testing::row_text(bench.console.screen(), 22), first_verdict);
}

TEST(DioLoopbackTest, BitMarksShowEachByteFromItsOwnEnd) {
  struct MarksCase {
    int value;
    BitGroup group;
    std::string_view marks;
  };
  // Value 4 is bit 2: third mark from the left in the left group, third from the right in the
  // right one.
  const MarksCase cases[] = {
      {4, BitGroup::left, "          -   -   O   -   -   -   -   -"},
      {128, BitGroup::left, "          -   -   -   -   -   -   -   O"},
      {4, BitGroup::right,
       "                                          -   -   -   -   -   O   -   -"},
      {128, BitGroup::right,
       "                                          O   -   -   -   -   -   -   -"},
  };
  for (const MarksCase& c : cases) {
    SCOPED_TRACE(c.marks);
    Bench bench;
    show_bit_marks(bench.console, c.value, c.group);
    EXPECT_EQ(testing::row_text(bench.console.screen(), 20), c.marks);
  }
}

TEST(DioLoopbackTest, TheM539ReadsBackAtTheAddressesItWrites) {
  Bench bench;
  bench.bus.bench().stick_input_bit(720, 7, false);
  dio_loopback_test(bench.console, bench.io, m539_dio_ports);

  const auto& accesses = bench.bus.accesses();
  // Pattern 0 agrees with a bit stuck at 0, so the fault does not show in these six accesses; in
  // the walk only step 128 fails, hence the count of 1.
  EXPECT_EQ(std::vector<PortAccess>(accesses.begin(), accesses.begin() + 6),
            (std::vector<PortAccess>{{'w', 720, 0},
                                     {'w', 721, 0},
                                     {'r', 720, 0},
                                     {'r', 721, 0},
                                     {'w', 672, 255},
                                     {'w', 673, 255}}));
  EXPECT_EQ(testing::row_text(bench.console.screen(), 22),
            "              ******  FOUND ERRROR ........ERROR COUNT: 1 *****");
}

}  // namespace
}  // namespace trimbench
