#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "calibration_points/calibration_points.h"
#include "calibration_points/calibration_state.h"
#include "ports/port_map.h"

namespace trimbench {

// The bench as it lies in memory, in the shared file or in a test: one record of plain
// fields, the same layout in every process that maps it. Any field may be written by another
// process at any time, so every access is atomic: load() and store(), update() for a change made
// on what the field holds, shared() for the rest.

inline constexpr std::uint32_t bench_version = 5;
inline constexpr std::array<char, 8> bench_magic = {'t', 'r', 'i', 'm', 'b', 'e', 'n', 'c'};

inline constexpr int most_channels = m539_channel_count;
inline constexpr int trimmers_per_channel = 3;
inline constexpr std::size_t recent_write_count = 16;

struct BenchChannel {
  std::uint16_t code;  // 12 bits, taken when the low byte is written
  Jumper jumper;
  std::uint8_t unused;
  std::array<std::int32_t, trimmers_per_channel> trimmer_positions;  // fine steps off centre
  // The error each trimmer has to take back, in its own fine steps: the board's components,
  // fixed when the bench is made.
  std::array<float, trimmers_per_channel> component_errors;
};

// Aligned to its size, so that it is read and written whole, without a lock.
struct alignas(4) PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  std::uint8_t unused;
};

// A digital input's broken lines: bits that read 0, and bits that read 1, whatever is written.
struct alignas(2) InputFault {
  std::uint8_t stuck_low;
  std::uint8_t stuck_high;
};

// The digital inputs of both boards are four ports in a row, 718 to 721, one fault each.
inline constexpr std::uint16_t first_input_port = m517_digital_in_first;
inline constexpr std::size_t input_port_count = 4;

// One reading of a calibration state as its meter showed it, with the state's trimmer where it
// stood: 8 bytes, so that it is read and written whole.
struct alignas(8) Sighting {
  std::int32_t reading;  // in the meter's last digit: 49988 for 4.9988 V
  std::int16_t trimmer_position;
  std::uint8_t seen;  // 0 until a reading is taken, then 1
  // 1 once as found has been stamped again with as left's time, the clock having gone back.
  std::uint8_t restamped;
};

// The SCPI meter that took a reading on a real board, as it names itself: "MAKER,MODEL,SERIAL",
// cut to the field and ended by a zero; all zero where the bench's own meter took it.
using MeterNameField = std::array<char, 64>;

// What the bench saw of one calibration state while the jig routed it: the first reading (as
// found) and the last (as left), each with its time in milliseconds since 1970, 0 for none, and
// its meter.
struct StateRecord {
  Sighting as_found;
  std::uint64_t found_at;
  Sighting as_left;
  std::uint64_t left_at;
  MeterNameField found_by;
  MeterNameField left_by;
};

// What a bench file holds: the simulated bench, a model of the board, its jig and its meters; or
// a real board that a program drives, followed: only what the program wrote, who holds it, and
// the record that a view makes from a real meter's readings. No trimmer, jumper, reference or
// fault of a real board is known, so all of those stay zero.
enum class BenchKind : std::uint8_t { simulated, real_board };

struct BenchHeader {
  std::array<char, 8> magic;
  std::uint32_t version;
  std::uint32_t size;  // of the whole record
  Board board;
  BenchKind kind;
  std::array<std::uint8_t, 2> unused;
  // The program that holds the bench, for the message that refuses a second one.
  std::int32_t holder_pid;
  std::array<char, 16> holder_name;
  std::uint64_t made_at;  // milliseconds since 1970, 0 when the clock was before it
};

// What the program's last digital I/O loopback test read, lines by input byte: those that read
// 1 where 0 was written, and 0 where 1 was. It starts when 0 is written to the first output
// byte, as the test's first pattern, and is done once the second input has been read with 255,
// the last pattern, on both outputs. 8 bytes, so that it is read and written whole.
enum class LoopbackStage : std::uint8_t { none, running, done };
inline constexpr int loopback_stage_count = 3;

struct alignas(8) LoopbackTest {
  LoopbackStage stage;
  std::array<std::uint8_t, 2> read_high;
  std::array<std::uint8_t, 2> read_low;
  std::array<std::uint8_t, 3> unused;
};

struct SharedBench {
  BenchHeader header;
  // Goes up with everything a view shows; a view that finds it unchanged has nothing to draw.
  std::uint64_t changes;
  // Every port write, also when it changes nothing; recent_writes[writes % 16] is the next.
  std::uint64_t writes;
  std::array<PortWrite, recent_write_count> recent_writes;
  std::uint8_t reference_volts;  // 5 or 10, for the whole board
  std::array<std::uint8_t, 3> unused;
  // Not 0 while a view sleeps until changes moves (change_wait.h): the futex it sleeps on.
  std::uint32_t views_waiting;
  std::array<BenchChannel, most_channels> channels;
  std::array<InputFault, input_port_count> input_faults;
  // By channel, then by calibration state.
  std::array<std::array<StateRecord, calibration_state_count>, most_channels> record;
  LoopbackTest loopback;
  std::array<std::uint8_t, 65536> latches;  // the last byte written to each port
};

static_assert(std::is_trivially_copyable_v<SharedBench> && std::is_standard_layout_v<SharedBench>);
static_assert(offsetof(SharedBench, views_waiting) % alignof(std::uint32_t) == 0);
static_assert(std::atomic_ref<PortWrite>::is_always_lock_free &&
              std::atomic_ref<Sighting>::is_always_lock_free &&
              std::atomic_ref<InputFault>::is_always_lock_free &&
              std::atomic_ref<LoopbackTest>::is_always_lock_free &&
              std::atomic_ref<std::uint64_t>::is_always_lock_free &&
              std::atomic_ref<std::uint32_t>::is_always_lock_free);

// A field of the record as another process may be using it at the same moment.
template <typename T>
std::atomic_ref<T> shared(T& field) {
  return std::atomic_ref<T>(field);
}
template <typename T>
T load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
void store(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Changes a field by a read-modify-write that no other process's can come between: the change
// is made afresh on what the field holds until the field held just that when it was replaced.
// Returns the field's new value.
template <typename T, typename Change>
T update(T& field, Change change) {
  std::atomic_ref<T> shared_field(field);
  T found = shared_field.load(std::memory_order_relaxed);
  T changed = change(found);
  while (!shared_field.compare_exchange_weak(found, changed, std::memory_order_relaxed)) {
    changed = change(found);
  }
  return changed;
}

// Wakes the views that sleep until the bench changes (change_wait.h).
void wake_views(SharedBench& state);

// Tells every view that something it shows has moved. A write without a view that sleeps costs
// one load more; both sides order their store before their load, so a view that goes to sleep
// either sees the change or is woken.
inline void note_change(SharedBench& state) {
  shared(state.changes).fetch_add(1, std::memory_order_seq_cst);
  if (shared(state.views_waiting).load(std::memory_order_seq_cst) != 0) {
    wake_views(state);
  }
}

}  // namespace trimbench
