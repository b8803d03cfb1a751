#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench/shared_bench.h"
#include "ports/port_map.h"

namespace trimbench {

// Which end of the loop a rising code drives to: the M-539 runs 4 to 20 mA, the M-517's loop
// falls from 20 mA at code 0 to its 4 mA zero at full scale.
enum class LoopDirection : std::uint8_t { rising, falling };

struct BoardTraits {
  Board board;
  std::string_view name;  // as the board's label reads
  std::string_view key;   // as a command line names it
  int channels;
  LoopDirection loop;
  std::array<std::uint16_t, 2> digital_outputs;
  std::array<std::uint16_t, 2> digital_inputs;
  std::uint64_t seed;  // of the board's component errors
};

inline constexpr std::array<BoardTraits, 2> board_traits{{
    {Board::m517,
     "M-517",
     "m517",
     m517_channel_count,
     LoopDirection::falling,
     {m517_digital_out_first, m517_digital_out_second},
     {m517_digital_in_first, m517_digital_in_second},
     0x517'2c0'1995},
    {Board::m539,
     "M-539",
     "m539",
     m539_channel_count,
     LoopDirection::rising,
     {m539_digital_io_first, m539_digital_io_second},
     {m539_digital_io_first, m539_digital_io_second},
     0x539'2c0'1997},
}};

// Any byte but the M-539's is taken for the M-517, so that a record that holds no board can
// still be read, and told unfit.
const BoardTraits& traits_of(Board board);

// What one fine step of each trimmer moves, and how far it turns. A fine step is a fifth of
// the meters' last digit, so a reading can always be brought exactly onto its target.
inline constexpr double bipolar_zero_volts_per_step = 20e-6;
inline constexpr double full_scale_gain_per_step = 4e-6;
inline constexpr double loop_zero_milliamperes_per_step = 20e-6;
inline constexpr std::int32_t trimmer_travel = 5000;  // fine steps either side of centre
inline constexpr std::int32_t coarse_steps = 100;     // fine steps to one coarse step
// The components' errors stay well within the travel, so every channel can be trimmed.
inline constexpr float largest_component_error = 3000;

// What a channel drives, from its code, jumper and trimmers and the board's reference: its
// voltage output, unipolar or bipolar as the jumper sets it, and its current loop, which is
// driven from the code whatever the jumper says.
struct ChannelSettings {
  std::uint16_t code = 0;
  Jumper jumper = Jumper::unipolar;
  std::array<std::int32_t, trimmers_per_channel> trimmer_positions{};
  std::array<float, trimmers_per_channel> component_errors{};
};

double voltage_output(int reference_volts, const ChannelSettings& channel);
double loop_current(const BoardTraits& board, const ChannelSettings& channel);

// The channel's settings as they stand now in a shared record; every value brought within its
// range, whatever the record holds.
ChannelSettings channel_settings(const SharedBench& state, int channel);
int reference_of(const SharedBench& state);
Jumper jumper_of(std::uint8_t stored);

// A new bench for the board, as it came: no code written, every port's latch at 255, the
// components' errors drawn from the board's seed, and the board as found. A real board's file
// has no model: only its latches are set.
void make_fresh_bench(SharedBench& state, Board board, BenchKind kind = BenchKind::simulated);

// The board as it came to the bench: trimmers centred, jumpers unipolar, reference 5 V, no
// faults, nothing in its record and no loopback test. What the programs wrote stays. A real
// board's record only starts afresh.
void restore_as_found(SharedBench& state);

}  // namespace trimbench
