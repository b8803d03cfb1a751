/*
 * Checks the board model against values worked out by hand. The first tests feed voltage_output
 * and loop_current with settings built in memory, one table row at a time; the later ones make a
 * whole SharedBench, write to its fields directly and look at what make_fresh_bench,
 * restore_as_found and channel_settings do with them. No file or lock is involved, and each test
 * makes its own records.
 */
#include "bench/board_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace trimbench {
namespace {

// Both refer into the constexpr board_traits array, which is ready before these references are
// bound.
const BoardTraits& m517 = traits_of(Board::m517);
const BoardTraits& m539 = traits_of(Board::m539);

// Trimmers stay centred and errors at zero, so the gain is exactly 1 and code and jumper alone
// decide the output.
ChannelSettings settings(std::uint16_t code, Jumper jumper) {
  ChannelSettings channel;
  channel.code = code;
  channel.jumper = jumper;
  return channel;
}

TEST(BoardModelTest, TheVoltageFollowsCodeJumperAndReference) {
  struct Case {
    int reference;
    std::uint16_t code;
    Jumper jumper;
    double volts;
  };
  // The rows take both ends and the middle of the code range. Full scale stops one code short of
  // the reference: 4095 / 4096 of it unipolar, 2047 / 2048 of it bipolar, while bipolar code 0
  // reaches the full negative reference.
  const Case cases[] = {
      {5, 4095, Jumper::unipolar, 5.0 * 4095 / 4096},
      {5, 0, Jumper::unipolar, 0},
      {10, 4095, Jumper::unipolar, 10.0 * 4095 / 4096},
      {10, 2048, Jumper::unipolar, 5},
      {5, 2048, Jumper::bipolar, 0},
      {5, 0, Jumper::bipolar, -5},
      {5, 4095, Jumper::bipolar, 5.0 * 2047 / 2048},
      {10, 0, Jumper::bipolar, -10},
      {10, 3072, Jumper::bipolar, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ref " << c.reference << " code " << c.code << " jumper "
                                    << static_cast<int>(c.jumper));
    EXPECT_DOUBLE_EQ(voltage_output(c.reference, settings(c.code, c.jumper)), c.volts);
  }
}

// The loop is an output of its own: driven from the code on every channel, whatever the
// jumper and the reference.
TEST(BoardModelTest, TheLoopFollowsTheCodeWhateverTheJumper) {
  // The reference is absent from the table because loop_current does not take one. As a worked
  // row, code 1540 on the rising loop gives 4 + 16 * 1540 / 4096 = 10.015625 mA.
  struct Case {
    const BoardTraits& board;
    std::uint16_t code;
    double milliamperes;
  };
  // The M-539's loop rises from 4 mA at code 0; the M-517's falls to 4 mA at full scale.
  const Case cases[] = {
      {m539, 0, 4},    {m539, 4095, 4 + 16.0 * 4095 / 4096}, {m539, 1540, 4 + 16.0 * 1540 / 4096},
      {m517, 4095, 4}, {m517, 0, 4 + 16.0 * 4095 / 4096},
  };
  for (const Case& c : cases) {
    for (const Jumper jumper : {Jumper::unipolar, Jumper::bipolar}) {
      SCOPED_TRACE(testing::Message()
                   << c.board.name << " code " << c.code << " jumper " << static_cast<int>(jumper));
      EXPECT_DOUBLE_EQ(loop_current(c.board, settings(c.code, jumper)), c.milliamperes);
    }
  }
}

// Each trimmer is tried on the output it should move and on ones it should leave alone. The rows
// with 0 matter as much as the others: they catch a trimmer that leaks into the wrong jumper
// setting or into the other output.
TEST(BoardModelTest, EachTrimmerMovesOnlyItsOwnState) {
  struct Case {
    Trimmer trimmer;
    std::uint16_t code;
    Jumper jumper;
    Unit measured;
    double moved_by;  // for 1000 fine steps up
  };
  // The gain trimmer scales the voltage, so its effect is worked out from the untrimmed value:
  // 1000 steps of 4e-6 are 0.4 percent, about 20 mV here. At bipolar code 0 the same turn moves -5
  // V a further 20 mV down.
  const double full = 5.0 * 4095 / 4096;
  using enum Unit;
  const Case cases[] = {
      {Trimmer::bipolar_zero, 2048, Jumper::bipolar, volts, 1000 * bipolar_zero_volts_per_step},
      {Trimmer::bipolar_zero, 4095, Jumper::bipolar, volts, 1000 * bipolar_zero_volts_per_step},
      {Trimmer::bipolar_zero, 4095, Jumper::unipolar, volts, 0},
      {Trimmer::bipolar_zero, 4095, Jumper::bipolar, milliamperes, 0},
      {Trimmer::unipolar_full_scale, 4095, Jumper::unipolar, volts,
       full * 1000 * full_scale_gain_per_step},
      {Trimmer::unipolar_full_scale, 0, Jumper::bipolar, volts,
       -5 * 1000 * full_scale_gain_per_step},
      {Trimmer::unipolar_full_scale, 2048, Jumper::bipolar, volts, 0},
      {Trimmer::unipolar_full_scale, 0, Jumper::unipolar, milliamperes, 0},
      {Trimmer::current_loop_zero, 0, Jumper::unipolar, milliamperes,
       1000 * loop_zero_milliamperes_per_step},
      {Trimmer::current_loop_zero, 0, Jumper::bipolar, milliamperes,
       1000 * loop_zero_milliamperes_per_step},
      {Trimmer::current_loop_zero, 4095, Jumper::unipolar, volts, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "VR n-" << static_cast<int>(c.trimmer) + 1 << " code " << c.code << " jumper "
                 << static_cast<int>(c.jumper) << " " << unit_name(c.measured));
    // Picks the output by the row's unit. The M-539 stands for both boards here, as the loop's
    // zero trimmer is added in the same way whichever direction the loop runs.
    const auto output = [&c](const ChannelSettings& channel) {
      return c.measured == volts ? voltage_output(5, channel) : loop_current(m539, channel);
    };
    ChannelSettings channel = settings(c.code, c.jumper);
    const double before = output(channel);
    channel.trimmer_positions[static_cast<std::size_t>(c.trimmer)] = 1000;
    // The difference of two nearly equal doubles keeps their rounding errors, so a small absolute
    // tolerance is used in place of EXPECT_DOUBLE_EQ.
    EXPECT_NEAR(output(channel) - before, c.moved_by, 1e-12);
    // A component error is what the trimmer has to take back.
    channel.component_errors[static_cast<std::size_t>(c.trimmer)] = -1000;
    // The trimmer is still at 1000, so the error of -1000 brings the sum to zero and the output
    // back to where it began.
    EXPECT_NEAR(output(channel), before, 1e-12);
  }
}

// Two records of one board must agree error by error, and a record of the other board must differ
// at every one.
TEST(BoardModelTest, AFreshBenchHasItsBoardsOwnErrorsAndIsFoundUntrimmed) {
  auto first = std::make_unique<SharedBench>();
  auto again = std::make_unique<SharedBench>();
  auto other = std::make_unique<SharedBench>();
  make_fresh_bench(*first, Board::m517);
  make_fresh_bench(*again, Board::m517);
  make_fresh_bench(*other, Board::m539);

  EXPECT_EQ(first->header.board, Board::m517);
  EXPECT_EQ(first->header.version, bench_version);
  EXPECT_EQ(first->header.size, sizeof(SharedBench));
  EXPECT_EQ(first->latches[749], 255);
  EXPECT_EQ(first->reference_volts, 5);
  for (int n = 0; n < most_channels; ++n) {
    SCOPED_TRACE(n);
    const BenchChannel& channel = first->channels[static_cast<std::size_t>(n)];
    EXPECT_EQ(channel.code, 0);
    EXPECT_EQ(channel.jumper, Jumper::unipolar);
    for (std::size_t t = 0; t < trimmers_per_channel; ++t) {
      EXPECT_EQ(channel.trimmer_positions[t], 0);
      // This bound holds for every possible draw, but the two checks after it that want errors of
      // at least 5 steps and boards that differ hold for the present seeds. Changing a seed or the
      // order of the draws can break them without the model being wrong.
      EXPECT_LE(std::abs(channel.component_errors[t]), largest_component_error);
      // Five fine steps are a digit of the meter: as found, no channel reads its target.
      EXPECT_GE(std::abs(channel.component_errors[t]), 5) << "every trimmer has work to do";
      EXPECT_EQ(channel.component_errors[t],
                again->channels[static_cast<std::size_t>(n)].component_errors[t])
          << "the same board every time";
      EXPECT_NE(channel.component_errors[t],
                other->channels[static_cast<std::size_t>(n)].component_errors[t])
          << "each board its own";
    }
  }
}

TEST(BoardModelTest, AsFoundPutsBackTheBoardButKeepsWhatWasWritten) {
  auto state = std::make_unique<SharedBench>();
  make_fresh_bench(*state, Board::m539);
  // Kept for comparison: putting the board back must not draw its errors again.
  const float error = state->channels[3].component_errors[1];
  state->reference_volts = 10;
  state->channels[3].jumper = Jumper::bipolar;
  state->channels[3].trimmer_positions = {1, -2, 3};
  state->channels[3].code = 1234;
  state->input_faults[2] = {1, 2};
  state->latches[672] = 0;
  // Taken after the direct writes above, which do not go through note_change, so a higher count
  // afterwards comes from restore_as_found.
  const std::uint64_t changes = state->changes;

  restore_as_found(*state);

  EXPECT_EQ(state->reference_volts, 5);
  EXPECT_EQ(state->channels[3].jumper, Jumper::unipolar);
  EXPECT_EQ(state->channels[3].trimmer_positions, (std::array<std::int32_t, 3>{0, 0, 0}));
  // The bitwise or is zero only when both masks are.
  EXPECT_EQ(state->input_faults[2].stuck_low | state->input_faults[2].stuck_high, 0);
  // From here on come the things a reset has to leave alone: the code, the error and the latch.
  EXPECT_EQ(state->channels[3].code, 1234);
  EXPECT_EQ(state->channels[3].component_errors[1], error);
  EXPECT_EQ(state->latches[672], 0);
  EXPECT_GT(state->changes, changes);
}

TEST(BoardModelTest, SettingsFromARecordStayInRangeWhateverItHolds) {
  auto state = std::make_unique<SharedBench>();
  make_fresh_bench(*state, Board::m517);
  BenchChannel& stored = state->channels[2];
  // Each value is out of range in its own way, with 12 and 7.5 among them to show that values in
  // range pass through unchanged.
  stored.code = 65535;
  stored.jumper = static_cast<Jumper>(9);
  stored.trimmer_positions = {std::numeric_limits<std::int32_t>::max(), -99999, 12};
  // NaN is replaced by 0, while the huge negative number is finite and so is clamped to -3000.
  stored.component_errors = {std::numeric_limits<float>::quiet_NaN(), -1e30F, 7.5F};
  state->reference_volts = 77;

  const ChannelSettings settings = channel_settings(*state, 2);
  EXPECT_EQ(settings.code, 4095);
  EXPECT_EQ(settings.jumper, Jumper::unipolar);
  EXPECT_EQ(settings.trimmer_positions, (std::array<std::int32_t, 3>{5000, -5000, 12}));
  EXPECT_EQ(settings.component_errors, (std::array<float, 3>{0, -3000, 7.5F}));
  EXPECT_EQ(reference_of(*state), 5);
  // A channel past the end is clamped to the last one, so the read stays inside the array.
  EXPECT_EQ(channel_settings(*state, 99).code, channel_settings(*state, 7).code);

  // From the first value past the last jumper on.
  for (const int jumper : {jumper_count, 255}) {
    // stored refers into the record, so the next call to channel_settings sees this write.
    stored.jumper = static_cast<Jumper>(jumper);
    EXPECT_EQ(channel_settings(*state, 2).jumper, Jumper::unipolar) << jumper;
  }
}

}  // namespace
}  // namespace trimbench
