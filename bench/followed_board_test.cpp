/*
 * Sends the same writes through a followed board and a simulated bench and compares what each ends
 * up with. The first test puts a recorder around a stub board, then opens the bench file a second
 * time as a view, so the comparison goes through the file and not through the object that wrote
 * it. The second test needs neither board nor file: it feeds writes straight into a state in
 * memory.
 */
#include "bench/followed_board.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "bench/board_record.h"
#include "bench/program_asks.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "ports/testing/answering_bus.h"
#include "ports/testing/recording_bus.h"
#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

using testing::Writes;

struct Step {
  const char* name;
  Board board;
  Writes writes;
};

// Codes are given as a high and a low byte: 15, 255 is 15 * 256 + 255 = 4095, the top of the
// range, and 8, 0 is 2048, its middle.
const Step steps[] = {
    {"m517 unipolar", Board::m517, testing::m517_unipolar_step(15, 255)},
    {"m517 bipolar", Board::m517, testing::m517_bipolar_step(8, 0)},
    {"m517 loop", Board::m517, testing::m517_loop_step(15, 255)},
    {"m517 a set point", Board::m517, testing::m517_unipolar_step(7, 255)},
    {"m539 unipolar", Board::m539, testing::m539_unipolar_step(15, 255)},
    {"m539 bipolar", Board::m539, testing::m539_bipolar_step(8, 0)},
    {"m539 loop", Board::m539, testing::m539_loop_step(0, 0)},
};

// What a program asks for as the routing alone tells it.
std::string asked(const std::optional<ProgramAsks>& asks) {
  // Without asks there is nothing to dereference below; two empty results compare equal as the
  // same word.
  if (!asks) {
    return "nothing";
  }
  return "channel " + std::to_string(asks->channel) + " " +
         std::string(calibration_state_name(asks->state)) + " " +
         std::string(meter_name(asks->meter)) + " code " + std::to_string(asks->code) +
         (asks->target ? " target " + digits_text(*asks->target) : " no target");
}

// The writes reach the board byte for byte, and the file shows what the program asks exactly as
// the simulated bench reads it from the same writes.
TEST(FollowedBoardTest, PassesEveryWriteOnAndReadsWhatTheProgramAsksAsTheSimulatedBench) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Made inside the loop, so each step has a directory of its own and the count of writes
    // checked below starts afresh.
    const testing::TempDir runtime;
    testing::AnsweringBus board;
    board.answer(m517_digital_in_first, 0x5a);
    auto recording = std::make_unique<testing::RecordingBus>(board);
    // Taken before the recorder is moved away: the move passes on ownership, not the object, so
    // the reference stays good for as long as followed lives.
    testing::RecordingBus& seen = *recording;
    FollowedBoard followed(
        std::move(recording),
        BenchFile::open({step.board, BenchKind::real_board}, {runtime.path(), "trimbench"},
                        BenchUse::program, "m517trim"));
    SimulatedBench simulated(step.board);
    std::vector<testing::PortAccess> expected;
    for (const auto& [port, value] : step.writes) {
      followed.write(port, value);
      simulated.write(port, value);
      expected.push_back({'w', port, value});
    }
    EXPECT_EQ(followed.read(m517_digital_in_first), 0x5a) << "read from the board";
    // The read must stand after all the writes and appear once, which shows that following adds no
    // access of its own to the board.
    expected.push_back({'r', m517_digital_in_first, 0x5a});
    EXPECT_EQ(seen.accesses(), expected);

    // Opened while followed is still alive, so the view meets a file in use and can name its
    // holder at the end.
    const BenchFile view =
        BenchFile::open({step.board, BenchKind::real_board}, {runtime.path(), "trimbench"},
                        BenchUse::view, "benchview");
    const SharedBench& file = view.state();
    EXPECT_EQ(asked(program_asks(file)), asked(program_asks(simulated.state())));
    EXPECT_EQ(load(file.writes), step.writes.size());
    EXPECT_EQ(file.latches, simulated.state().latches);
    for (std::size_t n = 0; n < file.channels.size(); ++n) {
      EXPECT_EQ(file.channels[n].code, simulated.state().channels[n].code) << n;
    }
    EXPECT_EQ(view.holder()->program, "m517trim");
  }
}

// Nothing of a model is known of a real board, whatever its writes: its target is the
// program's on any reference, and its jumper is not judged.
TEST(FollowedBoardTest, ARealBoardsTargetIsTheProgramsAndItsJumperIsNotJudged) {
  SharedBench file{};
  make_fresh_bench(file, Board::m517, BenchKind::real_board);
  const PortWrites writes(Board::m517);
  // Code 8, 0 is 2048 of 4096, the middle of the bipolar range, hence the target of 0 expected
  // below.
  for (const auto& [port, value] : testing::m517_bipolar_step(8, 0)) {
    writes.take(file, port, value);
  }
  const std::optional<ProgramAsks> asks = program_asks(file);
  ASSERT_TRUE(asks.has_value());
  EXPECT_EQ(asks->target, 0);
  EXPECT_TRUE(asks->jumper_fits);
  EXPECT_EQ(load(file.reference_volts), 0) << "nothing of a model set";
  EXPECT_FALSE(note_reading(file)) << "no reading without a meter";
  EXPECT_EQ(load(file.record[0][1].as_found.seen), 0);
}

}  // namespace
}  // namespace trimbench
