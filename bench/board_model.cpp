/*
 * Works out the voltage and loop current a channel drives, and fills or resets the shared record
 * they are worked out from. channel_settings copies a channel out of the record with each value
 * forced into range, so voltage_output and loop_current do no checks themselves. make_fresh_bench
 * clears the record, draws a simulated board's errors and ends in restore_as_found, which can also
 * be called alone and leaves codes, latches and errors as they are.
 */
#include "bench/board_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trimbench {

namespace {

constexpr double full_code = 4096;
constexpr double mid_code = 2048;
constexpr std::uint16_t largest_code = 4095;
constexpr double loop_zero_milliamperes = 4;
constexpr double loop_span_milliamperes = 16;

// Position and error add up in fine steps, so a trimmer at 1000 cancels an error of -1000 exactly.
double trimmed(const ChannelSettings& channel, Trimmer trimmer, double unit_per_step) {
  const auto index = static_cast<std::size_t>(trimmer);
  return (channel.trimmer_positions[index] + double{channel.component_errors[index]}) *
         unit_per_step;
}

// A small generator of its own, so that a board's errors are the same on every machine.
std::uint64_t next_random(std::uint64_t& state) {
  // Unsigned overflow wraps by definition, so the sequence depends on the seed alone.
  state += 0x9e3779b97f4a7c15;
  std::uint64_t mixed = state;
  mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9;
  mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111eb;
  return mixed ^ (mixed >> 31);
}

// Uniform in -largest_component_error to +largest_component_error, whole tenths of a step.
float next_error(std::uint64_t& state) {
  // 3000 * 20 + 1 is 60001 possible draws: 0 gives -3000.0, 30000 gives 0 and 60000 gives +3000.0.
  constexpr std::uint64_t tenths = static_cast<std::uint64_t>(largest_component_error) * 20 + 1;
  const auto drawn = static_cast<double>(next_random(state) % tenths);
  return static_cast<float>(drawn / 10 - largest_component_error);
}

}  // namespace

const BoardTraits& traits_of(Board board) {
  return board == Board::m539 ? board_traits[1] : board_traits[0];
}

double voltage_output(int reference_volts, const ChannelSettings& channel) {
  const double gain = 1 + trimmed(channel, Trimmer::unipolar_full_scale, full_scale_gain_per_step);
  const double code = channel.code;
  if (channel.jumper == Jumper::bipolar) {
    // The gain turns about 0 V, so it moves nothing at code 2048, while the zero is added after it
    // and shifts every code alike. At 10 V, code 3072 gives 10 * 1024 / 2048 = 5 V.
    return reference_volts * (code - mid_code) / mid_code * gain +
           trimmed(channel, Trimmer::bipolar_zero, bipolar_zero_volts_per_step);
  }
  return reference_volts * code / full_code * gain;
}

double loop_current(const BoardTraits& board, const ChannelSettings& channel) {
  // A falling loop mirrors the code: 4095 becomes 0 and gives 4 mA, and code 0 becomes 4095 and
  // gives about 19.996 mA.
  const double code =
      board.loop == LoopDirection::rising ? channel.code : largest_code - channel.code;
  return loop_zero_milliamperes + loop_span_milliamperes * code / full_code +
         trimmed(channel, Trimmer::current_loop_zero, loop_zero_milliamperes_per_step);
}

Jumper jumper_of(std::uint8_t stored) {
  return stored < jumper_count ? static_cast<Jumper>(stored) : Jumper::unipolar;
}

int reference_of(const SharedBench& state) {
  // Anything but the exact high value reads as the low reference, a zeroed record included.
  return load(state.reference_volts) == reference_high_volts ? reference_high_volts
                                                             : reference_low_volts;
}

ChannelSettings channel_settings(const SharedBench& state, int channel) {
  const BenchChannel& stored =
      state.channels[static_cast<std::size_t>(std::clamp(channel, 0, most_channels - 1))];
  ChannelSettings settings;
  settings.code = std::min(load(stored.code), largest_code);
  settings.jumper = jumper_of(static_cast<std::uint8_t>(load(stored.jumper)));
  for (std::size_t i = 0; i < trimmers_per_channel; ++i) {
    settings.trimmer_positions[i] =
        std::clamp(load(stored.trimmer_positions[i]), -trimmer_travel, trimmer_travel);
    // NaN has to be caught before the clamp, which would hand it back unchanged since its
    // comparisons are all false.
    const float error = load(stored.component_errors[i]);
    settings.component_errors[i] =
        std::isfinite(error) ? std::clamp(error, -largest_component_error, largest_component_error)
                             : 0.0F;
  }
  return settings;
}

void make_fresh_bench(SharedBench& state, Board board, BenchKind kind) {
  // The clearing and the header are plain writes, not made through store, so the caller must have
  // the record to itself.
  std::memset(&state, 0, sizeof state);
  const BoardTraits& traits = traits_of(board);
  state.header.magic = bench_magic;
  state.header.version = bench_version;
  state.header.size = sizeof state;
  state.header.board = board;
  state.header.kind = kind;
  state.latches.fill(255);
  if (kind == BenchKind::real_board) {
    return;
  }
  // One state runs through all channels and trimmers in turn, so another draw order or one more
  // trimmer would change the errors that follow on every board.
  std::uint64_t random = traits.seed;
  for (BenchChannel& channel : state.channels) {
    for (float& error : channel.component_errors) {
      error = next_error(random);
    }
  }
  restore_as_found(state);
}

void restore_as_found(SharedBench& state) {
  // A real board is set by hand, so only its record starts afresh.
  if (load(state.header.kind) != BenchKind::real_board) {
    store(state.reference_volts, static_cast<std::uint8_t>(reference_low_volts));
    for (BenchChannel& channel : state.channels) {
      store(channel.jumper, Jumper::unipolar);
      for (std::int32_t& position : channel.trimmer_positions) {
        store(position, 0);
      }
    }
    for (InputFault& fault : state.input_faults) {
      store(fault, InputFault{});
    }
  }
  // As left first: a record is never seen with an as left and no as found of its own making.
  for (auto& channel : state.record) {
    for (StateRecord& record : channel) {
      store(record.as_left, Sighting{});
      store(record.as_found, Sighting{});
      for (MeterNameField* meter : {&record.found_by, &record.left_by}) {
        for (char& c : *meter) {
          store(c, '\0');
        }
      }
    }
  }
  store(state.loopback, LoopbackTest{});
  note_change(state);
}

}  // namespace trimbench
