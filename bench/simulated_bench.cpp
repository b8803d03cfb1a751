/*
 * Answers a program's port writes and reads as a board with its loopback plug would, on a
 * SharedBench that may be the object's own, a shared file's or one kept elsewhere. A write goes
 * through writes_ into the record; a read of a digital input is worked out afresh from the latch
 * that feeds it and the faults on its lines, and adds to the loopback test's record once a test
 * has started. The free functions make an operator's changes on the same record, by update() where
 * the new value depends on the old.
 */
#include "bench/simulated_bench.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/board_record.h"
#include "bench/jig.h"
#include "bench/program_asks.h"

namespace trimbench {

namespace {

// Faults are indexed by port less first_input_port, so the four inputs must lie in a row: 720
// takes index 2, and a gap would send a fault to another port's lines.
static_assert(m517_digital_in_second == first_input_port + 1);
static_assert(m539_digital_io_first == first_input_port + 2);
static_assert(m539_digital_io_second == first_input_port + 3);

bool is_input(std::uint16_t port) {
  // The first test keeps the subtraction from wrapping: 717 stops there, 721 gives 3 and is in,
  // 722 gives 4 and is out.
  return port >= first_input_port && std::size_t{port} - first_input_port < input_port_count;
}

std::uint16_t looped_back_from(std::uint16_t input_port) {
  switch (input_port) {
    case m517_digital_in_first:
      return m517_digital_out_first;
    case m517_digital_in_second:
      return m517_digital_out_second;
    default:
      return input_port;
  }
}

InputFault& fault_of(SharedBench& state, std::uint16_t input_port, int bit) {
  // Checked before anything is changed, so a bad port or bit throws with the record untouched; the
  // callers' shifts by bit rely on it too.
  if (!is_input(input_port) || bit < 0 || bit > 7) {
    throw std::invalid_argument("no input bit " + std::to_string(bit) + " at port " +
                                std::to_string(input_port));
  }
  return state.input_faults[static_cast<std::size_t>(input_port - first_input_port)];
}

}  // namespace

SimulatedBench::SimulatedBench(Board board)
    : own_state_(std::make_unique<SharedBench>()), state_(own_state_.get()), writes_(board) {
  make_fresh_bench(*state_, board);
  take_ports();
}

// state_ points into file_ and writes_ reads through state_, which works because the members are
// declared, and so initialised, in that order.
SimulatedBench::SimulatedBench(BenchFile file)
    : file_(std::move(file)), state_(&file_->state()), writes_(state_->header.board) {
  take_ports();
}

SimulatedBench::SimulatedBench(SharedBench& state) : state_(&state), writes_(state.header.board) {
  take_ports();
}

void SimulatedBench::take_ports() {
  const BoardTraits& board = traits_of(state_->header.board);
  digital_outputs_ = board.digital_outputs;
  digital_inputs_ = board.digital_inputs;
}

void SimulatedBench::write(std::uint16_t port, std::uint8_t value) {
  // The loopback test's first pattern starts its record afresh.
  const bool loopback_starts = port == digital_outputs_[0] && value == 0;
  if (loopback_starts) {
    // Put in place as one 8-byte store, so no process sees the running stage beside an earlier
    // test's failed lines. A write of 0 to this port restarts the test at any stage.
    store(state_->loopback, LoopbackTest{LoopbackStage::running, {}, {}, {}});
  }
  if (writes_.take(*state_, port, value, loopback_starts)) {
    note_reading(*state_);
  }
}

std::uint8_t SimulatedBench::read(std::uint16_t port) {
  SharedBench& state = *state_;
  const std::uint8_t value = read_input(state, port);
  const auto input = static_cast<std::size_t>(port == digital_inputs_[1] ? 1 : 0);
  if (port != digital_inputs_[input] || load(state.loopback).stage == LoopbackStage::none) {
    return value;
  }
  const unsigned written = load(state.latches[looped_back_from(port)]);
  // The last pattern, 255 on both outputs, ends the pass; the diagnosis after it finds the same.
  const bool last = input == 1 && load(state.latches[digital_outputs_[0]]) == 255 &&
                    load(state.latches[digital_outputs_[1]]) == 255;
  const LoopbackTest before = load(state.loopback);
  // Failures are only added until the next start. With 0x0F written and 0x1E read, read_high gains
  // 0x10 and read_low 0x01; a later good read of those lines does not clear them.
  const LoopbackTest after = update(state.loopback, [&](LoopbackTest test) {
    test.read_high[input] = static_cast<std::uint8_t>(test.read_high[input] | (value & ~written));
    test.read_low[input] = static_cast<std::uint8_t>(test.read_low[input] | (written & ~value));
    if (last && test.stage == LoopbackStage::running) {
      test.stage = LoopbackStage::done;
    }
    return test;
  });
  // The struct's 8 bytes have no padding, so memcmp() compares just its fields. Repeated reads
  // that find nothing new leave sleeping views asleep.
  if (std::memcmp(&before, &after, sizeof before) != 0) {
    note_change(state);
  }
  return value;
}

void SimulatedBench::stick_input_bit(std::uint16_t input_port, int bit, bool level) {
  trimbench::stick_input_bit(*state_, input_port, bit, level);
}

void SimulatedBench::clear_faults() {
  for (InputFault& fault : state_->input_faults) {
    store(fault, InputFault{});
  }
  note_change(*state_);
}

std::uint8_t read_input(const SharedBench& state, std::uint16_t port) {
  if (!is_input(port)) {
    return 255;
  }
  const InputFault fault = load(state.input_faults[std::size_t{port} - first_input_port]);
  const unsigned value = load(state.latches[looped_back_from(port)]);
  // stuck_high is applied last and wins on a bit set in both. A latch of 0xF0 with stuck_low 0x80
  // and stuck_high 0x01 reads 0x71.
  return static_cast<std::uint8_t>((value & ~unsigned{fault.stuck_low}) | fault.stuck_high);
}

void stick_input_bit(SharedBench& state, std::uint16_t input_port, int bit, bool level) {
  InputFault& stored = fault_of(state, input_port, bit);
  const auto mask = static_cast<std::uint8_t>(1U << bit);
  const auto others = static_cast<std::uint8_t>(~mask);
  // Both masks change in one exchange, so no reader finds the line stuck both ways or, while its
  // level is switched, sound.
  update(stored, [&](InputFault fault) {
    fault.stuck_low =
        static_cast<std::uint8_t>(level ? fault.stuck_low & others : fault.stuck_low | mask);
    fault.stuck_high =
        static_cast<std::uint8_t>(level ? fault.stuck_high | mask : fault.stuck_high & others);
    return fault;
  });
  note_change(state);
}

void free_input_bit(SharedBench& state, std::uint16_t input_port, int bit) {
  InputFault& stored = fault_of(state, input_port, bit);
  const auto others = static_cast<std::uint8_t>(~(1U << bit));
  update(stored, [others](InputFault fault) {
    fault.stuck_low = static_cast<std::uint8_t>(fault.stuck_low & others);
    fault.stuck_high = static_cast<std::uint8_t>(fault.stuck_high & others);
    return fault;
  });
  note_change(state);
}

std::int32_t turn_trimmer(SharedBench& state, int channel, Trimmer trimmer, std::int32_t steps) {
  // A channel out of range acts on the nearest one, so -1 turns channel 0's trimmer.
  BenchChannel& stored =
      state.channels[static_cast<std::size_t>(std::clamp(channel, 0, most_channels - 1))];
  const std::int32_t position =
      update(stored.trimmer_positions[static_cast<std::size_t>(trimmer) % trimmers_per_channel],
             [steps](std::int32_t now) {
               // Summed in 64 bits: 2147483647 steps from position 1 would overflow 32 bits before
               // the clamp could stop it at the end of travel.
               const std::int64_t turned = std::int64_t{now} + steps;
               return static_cast<std::int32_t>(
                   std::clamp<std::int64_t>(turned, -trimmer_travel, trimmer_travel));
             });
  note_change(state);
  note_reading(state);
  return position;
}

Jumper move_jumper(SharedBench& state, int channel) {
  BenchChannel& stored =
      state.channels[static_cast<std::size_t>(std::clamp(channel, 0, most_channels - 1))];
  const Jumper moved = update(stored.jumper, [](Jumper now) {
    return jumper_of(static_cast<std::uint8_t>(now)) == Jumper::unipolar ? Jumper::bipolar
                                                                         : Jumper::unipolar;
  });
  note_change(state);
  note_reading(state);
  return moved;
}

int change_reference(SharedBench& state) {
  const std::uint8_t volts = update(state.reference_volts, [](std::uint8_t now) {
    // Whatever is not 10 V reads as 5 V, and goes to 10 V.
    return static_cast<std::uint8_t>(now == reference_high_volts ? reference_low_volts
                                                                 : reference_high_volts);
  });
  note_change(state);
  note_reading(state);
  return volts;
}

void apply_setting(SharedBench& state, const Setting& setting) {
  const BoardTraits& board = traits_of(state.header.board);
  // Trimmer position, jumper and reference are plain stores, where the last writer wins, and share
  // the two calls at the end. Their channel and trimmer index the arrays as they come and must be
  // in range already; only the position is clamped.
  if (const auto* trimmer = std::get_if<TrimmerSetting>(&setting)) {
    BenchChannel& channel = state.channels[static_cast<std::size_t>(trimmer->channel)];
    store(channel.trimmer_positions[static_cast<std::size_t>(trimmer->trimmer)],
          std::clamp(trimmer->position, -trimmer_travel, trimmer_travel));
  } else if (const auto* turn = std::get_if<TrimmerTurn>(&setting)) {
    // Tells the views and the record itself.
    turn_trimmer(state, turn->channel, turn->trimmer, turn->steps);
    return;
  } else if (const auto* jumper = std::get_if<JumperSetting>(&setting)) {
    store(state.channels[static_cast<std::size_t>(jumper->channel)].jumper, jumper->jumper);
  } else if (const auto* reference = std::get_if<ReferenceSetting>(&setting)) {
    store(state.reference_volts, static_cast<std::uint8_t>(reference->volts));
  } else if (const auto* fault = std::get_if<FaultSetting>(&setting)) {
    // Tells the views itself; a digital input moves no meter's reading.
    const std::uint16_t port = board.digital_inputs[static_cast<std::size_t>(fault->input)];
    if (fault->fault == LineFault::sound) {
      free_input_bit(state, port, fault->bit);
    } else {
      stick_input_bit(state, port, fault->bit, fault->fault == LineFault::stuck_at_1);
    }
    return;
  }
  note_change(state);
  note_reading(state);
}

void set_as_found(SharedBench& state) {
  restore_as_found(state);
  note_reading(state);
}

LoopbackVerdict loopback_verdict(const SharedBench& state) {
  // One load, so the stage and the lines belong together. A test still running gives the failures
  // found so far.
  const LoopbackTest test = load(state.loopback);
  LoopbackVerdict verdict;
  verdict.stage = test.stage;
  for (int input = 0; input < 2; ++input) {
    const auto i = static_cast<std::size_t>(input);
    for (int bit = 0; bit < 8; ++bit) {
      const bool high = ((test.read_high[i] >> bit) & 1U) != 0;
      const bool low = ((test.read_low[i] >> bit) & 1U) != 0;
      if (high || low) {
        // A line takes one entry even if it failed both ways, so 2 inputs of 8 bits cannot overrun
        // the 16 places. With read_high 0x10 and read_low 0x11 for an input, bit 0 is stuck_at_0
        // and bit 4 both_ways.
        verdict.failed[verdict.failed_count++] = {input, bit,
                                                  high && low ? LineFailure::both_ways
                                                  : high      ? LineFailure::stuck_at_1
                                                              : LineFailure::stuck_at_0};
      }
    }
  }
  return verdict;
}

LineFault line_fault(const SharedBench& state, const BoardTraits& board, int input, int bit) {
  const std::uint16_t port = board.digital_inputs[static_cast<std::size_t>(input & 1)];
  const InputFault fault = load(state.input_faults[std::size_t{port} - first_input_port]);
  const unsigned mask = 1U << (bit & 7);
  // stuck_high goes first, as it wins in read_input() too. Input and bit were masked, so bit 8
  // asks about bit 0.
  if ((fault.stuck_high & mask) != 0) {
    return LineFault::stuck_at_1;
  }
  return (fault.stuck_low & mask) != 0 ? LineFault::stuck_at_0 : LineFault::sound;
}

}  // namespace trimbench
