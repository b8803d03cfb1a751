#include "bench/board_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace trimbench {
namespace {

const BoardTraits& m517 = traits_of(Board::m517);
const BoardTraits& m539 = traits_of(Board::m539);

ChannelSettings settings(std::uint16_t code, Jumper jumper) {
  ChannelSettings channel;
  channel.code = code;
  channel.jumper = jumper;
  return channel;
}

TEST(BoardModelTest, OutputFollowsCodeJumperAndReference) {
  struct Case {
    const BoardTraits& board;
    int reference;
    std::uint16_t code;
    Jumper jumper;
    double value;
    Unit unit;
  };
  const Case cases[] = {
      {m517, 5, 4095, Jumper::unipolar, 5.0 * 4095 / 4096, Unit::volts},
      {m517, 5, 0, Jumper::unipolar, 0, Unit::volts},
      {m517, 10, 4095, Jumper::unipolar, 10.0 * 4095 / 4096, Unit::volts},
      {m539, 10, 2048, Jumper::unipolar, 5, Unit::volts},
      {m517, 5, 2048, Jumper::bipolar, 0, Unit::volts},
      {m517, 5, 0, Jumper::bipolar, -5, Unit::volts},
      {m539, 5, 4095, Jumper::bipolar, 5.0 * 2047 / 2048, Unit::volts},
      {m539, 10, 0, Jumper::bipolar, -10, Unit::volts},
      {m539, 10, 3072, Jumper::bipolar, 5, Unit::volts},
      // The M-539's loop rises from 4 mA at code 0; the M-517's falls to 4 mA at full scale.
      // The loop ignores the reference.
      {m539, 5, 0, Jumper::current_loop, 4, Unit::milliamperes},
      {m539, 10, 4095, Jumper::current_loop, 4 + 16.0 * 4095 / 4096, Unit::milliamperes},
      {m539, 5, 1540, Jumper::current_loop, 4 + 16.0 * 1540 / 4096, Unit::milliamperes},
      {m517, 5, 4095, Jumper::current_loop, 4, Unit::milliamperes},
      {m517, 10, 0, Jumper::current_loop, 4 + 16.0 * 4095 / 4096, Unit::milliamperes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.board.name << " ref " << c.reference << " code " << c.code
                                    << " jumper " << static_cast<int>(c.jumper));
    const ChannelOutput output = channel_output(c.board, c.reference, settings(c.code, c.jumper));
    EXPECT_DOUBLE_EQ(output.value, c.value);
    EXPECT_EQ(output.unit, c.unit);
  }
}

TEST(BoardModelTest, AVoltageJumperDrivesNoLoopAndTheLoopJumperNoVoltage) {
  for (const Jumper jumper : {Jumper::unipolar, Jumper::bipolar}) {
    EXPECT_EQ(loop_current(m539, settings(4095, jumper)), 0);
  }
  EXPECT_EQ(voltage_output(5, settings(4095, Jumper::current_loop)), 0);
}

TEST(BoardModelTest, EachTrimmerMovesOnlyItsOwnState) {
  struct Case {
    Trimmer trimmer;
    std::uint16_t code;
    Jumper jumper;
    double moved_by;  // for 1000 fine steps up
  };
  const double full = 5.0 * 4095 / 4096;
  const Case cases[] = {
      {Trimmer::bipolar_zero, 2048, Jumper::bipolar, 1000 * bipolar_zero_volts_per_step},
      {Trimmer::bipolar_zero, 4095, Jumper::bipolar, 1000 * bipolar_zero_volts_per_step},
      {Trimmer::bipolar_zero, 4095, Jumper::unipolar, 0},
      {Trimmer::bipolar_zero, 4095, Jumper::current_loop, 0},
      {Trimmer::unipolar_full_scale, 4095, Jumper::unipolar,
       full * 1000 * full_scale_gain_per_step},
      {Trimmer::unipolar_full_scale, 0, Jumper::bipolar, -5 * 1000 * full_scale_gain_per_step},
      {Trimmer::unipolar_full_scale, 2048, Jumper::bipolar, 0},
      {Trimmer::unipolar_full_scale, 0, Jumper::current_loop, 0},
      {Trimmer::current_loop_zero, 0, Jumper::current_loop, 1000 * loop_zero_milliamperes_per_step},
      {Trimmer::current_loop_zero, 4095, Jumper::unipolar, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "VR n-" << static_cast<int>(c.trimmer) + 1 << " code "
                                    << c.code << " jumper " << static_cast<int>(c.jumper));
    ChannelSettings channel = settings(c.code, c.jumper);
    const double before = channel_output(m539, 5, channel).value;
    channel.trimmer_positions[static_cast<std::size_t>(c.trimmer)] = 1000;
    EXPECT_NEAR(channel_output(m539, 5, channel).value - before, c.moved_by, 1e-12);
    // A component error is what the trimmer has to take back.
    channel.component_errors[static_cast<std::size_t>(c.trimmer)] = -1000;
    EXPECT_NEAR(channel_output(m539, 5, channel).value, before, 1e-12);
  }
}

TEST(BoardModelTest, AFreshBenchHasItsBoardsOwnErrorsAndIsFoundUntrimmed) {
  auto first = std::make_unique<BenchState>();
  auto again = std::make_unique<BenchState>();
  auto other = std::make_unique<BenchState>();
  make_fresh_bench(*first, Board::m517);
  make_fresh_bench(*again, Board::m517);
  make_fresh_bench(*other, Board::m539);

  EXPECT_EQ(first->header.board, Board::m517);
  EXPECT_EQ(first->header.version, bench_version);
  EXPECT_EQ(first->header.size, sizeof(BenchState));
  EXPECT_EQ(first->latches[749], 255);
  EXPECT_EQ(first->reference_volts, 5);
  for (int n = 0; n < most_channels; ++n) {
    SCOPED_TRACE(n);
    const ChannelState& channel = first->channels[static_cast<std::size_t>(n)];
    EXPECT_EQ(channel.code, 0);
    EXPECT_EQ(channel.jumper, Jumper::unipolar);
    for (std::size_t t = 0; t < trimmers_per_channel; ++t) {
      EXPECT_EQ(channel.trimmer_positions[t], 0);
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
  auto state = std::make_unique<BenchState>();
  make_fresh_bench(*state, Board::m539);
  const float error = state->channels[3].component_errors[1];
  state->reference_volts = 10;
  state->channels[3].jumper = Jumper::current_loop;
  state->channels[3].trimmer_positions = {1, -2, 3};
  state->channels[3].code = 1234;
  state->input_faults[2] = {1, 2};
  state->latches[672] = 0;
  const std::uint64_t changes = state->changes;

  restore_as_found(*state);

  EXPECT_EQ(state->reference_volts, 5);
  EXPECT_EQ(state->channels[3].jumper, Jumper::unipolar);
  EXPECT_EQ(state->channels[3].trimmer_positions, (std::array<std::int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(state->input_faults[2].stuck_low | state->input_faults[2].stuck_high, 0);
  EXPECT_EQ(state->channels[3].code, 1234);
  EXPECT_EQ(state->channels[3].component_errors[1], error);
  EXPECT_EQ(state->latches[672], 0);
  EXPECT_GT(state->changes, changes);
}

TEST(BoardModelTest, SettingsFromARecordStayInRangeWhateverItHolds) {
  auto state = std::make_unique<BenchState>();
  make_fresh_bench(*state, Board::m517);
  ChannelState& stored = state->channels[2];
  stored.code = 65535;
  stored.jumper = static_cast<Jumper>(9);
  stored.trimmer_positions = {std::numeric_limits<std::int32_t>::max(), -99999, 12};
  stored.component_errors = {std::numeric_limits<float>::quiet_NaN(), -1e30F, 7.5F};
  state->reference_volts = 77;

  const ChannelSettings settings = channel_settings(*state, 2);
  EXPECT_EQ(settings.code, 4095);
  EXPECT_EQ(settings.jumper, Jumper::unipolar);
  EXPECT_EQ(settings.trimmer_positions, (std::array<std::int32_t, 3>{5000, -5000, 12}));
  EXPECT_EQ(settings.component_errors, (std::array<float, 3>{0, -3000, 7.5F}));
  EXPECT_EQ(reference_of(*state), 5);
  EXPECT_EQ(channel_settings(*state, 99).code, channel_settings(*state, 7).code);
}

}  // namespace
}  // namespace trimbench
