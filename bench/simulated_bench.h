#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "bench/bench_file.h"
#include "bench/board_model.h"
#include "bench/port_writes.h"
#include "bench/shared_bench.h"
#include "ports/bus.h"
#include "ports/port_map.h"

namespace trimbench {

// A board and its jig without hardware. Every port latches the last byte written and a
// channel takes its code when its low byte is written. The digital inputs read what reaches
// them through the loopback plug: the M-517's inputs (718, 719) its outputs (716, 717), the
// M-539's digital I/O (720, 721) itself; a stuck line overrides that. Any other read finds
// nothing on the bus and gives 255. What the program's loopback test reads is kept
// (LoopbackTest).
class SimulatedBench : public Bus {
 public:
  // A private bench of its own, fresh, for the board.
  explicit SimulatedBench(Board board = Board::m517);
  // The bench of a shared file, which it keeps open for as long as it lives.
  explicit SimulatedBench(BenchFile file);
  // The bench that lies in a record kept elsewhere, for as long as this lives.
  explicit SimulatedBench(SharedBench& state);

  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

  // The last byte written to the port; 255 before the first write.
  std::uint8_t latched(std::uint16_t port) const { return load(state_->latches[port]); }

  // A broken input line for the digital I/O diagnosis: from now on the bit of that input
  // byte (718, 719, 720 or 721) reads as the level, whatever was written.
  void stick_input_bit(std::uint16_t input_port, int bit, bool level);
  void clear_faults();

  SharedBench& state() { return *state_; }

 private:
  void take_ports();

  std::unique_ptr<SharedBench> own_state_;
  std::optional<BenchFile> file_;
  SharedBench* state_;
  std::array<std::uint16_t, 2> digital_outputs_{};
  std::array<std::uint16_t, 2> digital_inputs_{};
  PortWrites writes_;
};

// What a read of the port gives on the bench: the digital inputs through the loopback plug and
// their faults, 255 for any other port.
std::uint8_t read_input(const SharedBench& state, std::uint16_t port);

// The same fault on a record: throws std::invalid_argument for a port that is no input or a
// bit outside 0 to 7.
void stick_input_bit(SharedBench& state, std::uint16_t input_port, int bit, bool level);
// Frees that line again.
void free_input_bit(SharedBench& state, std::uint16_t input_port, int bit);

// What an operator sets on a bench by hand: a trimmer's position in fine steps, a channel's
// jumper, the reference, a digital input line's fault.

struct TrimmerSetting {
  int channel;
  Trimmer trimmer;
  std::int32_t position;
};

// A turn from where the trimmer stands, in fine steps; it stops at the end of its travel.
struct TrimmerTurn {
  int channel;
  Trimmer trimmer;
  std::int32_t steps;
};

struct JumperSetting {
  int channel;
  Jumper jumper;
};

struct ReferenceSetting {
  int volts;
};

enum class LineFault : std::uint8_t { sound, stuck_at_0, stuck_at_1 };

struct FaultSetting {
  int input;  // 0 or 1: the board's first or second digital input byte
  int bit;
  LineFault fault;
};

using Setting =
    std::variant<TrimmerSetting, TrimmerTurn, JumperSetting, ReferenceSetting, FaultSetting>;

// Sets it on the bench; every view sees the change, and the record the reading it makes.
void apply_setting(SharedBench& state, const Setting& setting);

// What an operator's hand does on the bench, each as one change that no other process's can
// come between. Each gives what it leaves: a trimmer turned by fine steps, up to the end of its
// travel; a jumper moved to its other position; the reference changed to the other value. The
// record takes the reading each makes.
std::int32_t turn_trimmer(SharedBench& state, int channel, Trimmer trimmer, std::int32_t steps);
Jumper move_jumper(SharedBench& state, int channel);
int change_reference(SharedBench& state);

// The lines that the last loopback test found failing, by way: read at 1 where 0 was written, at
// 0 where 1 was, or both. What a view tells of it.
enum class LineFailure : std::uint8_t { stuck_at_1, stuck_at_0, both_ways };

struct FailedLine {
  int input;  // 0 or 1
  int bit;
  LineFailure failure;
};

struct LoopbackVerdict {
  LoopbackStage stage = LoopbackStage::none;
  std::array<FailedLine, 16> failed{};
  std::size_t failed_count = 0;
};

LoopbackVerdict loopback_verdict(const SharedBench& state);

// The board back as found (restore_as_found), with a record that starts afresh from the
// reading that the jig routes now.
void set_as_found(SharedBench& state);

// How the bit of a digital input stands on the bench now.
LineFault line_fault(const SharedBench& state, const BoardTraits& board, int input, int bit);

}  // namespace trimbench
