/*
 * Writes test patterns to two output ports and expects the same bytes back on two input ports,
 * showing each result as marks on the screen and as lines on the jig. A sweep of all byte values
 * decides the verdict; only if it finds a mismatch does a slower pass with one bit at a time
 * follow, to mark and count the failing lines.
 */
#include "dio_test/loopback.h"

#include "console/placed_text.h"

namespace trimbench {

namespace {

constexpr int marks_row = 20;
constexpr int verdict_row = 22;
constexpr int left_first_column = 11;
constexpr int right_first_column = 71;
constexpr int mark_spacing = 4;
constexpr int diagnosis_pause = 5000;

constexpr std::string_view good_text = " ********   THE D/I/O IS GOOD   ************  ";
constexpr std::string_view problem_text = " *******THE D/I/O HAVE SOME POUBLEM*********  ";
constexpr std::string_view found_error_text = "  !!!!!!!!!!  FOUND ERROR   !!!!!!!!!!!";
constexpr std::string_view error_count_text = "******  FOUND ERRROR ........ERROR COUNT:";

// The groups mirror each other: bit 0 stands at the outer end, column 11 or 71, and bit 7 at the
// inner end, column 39 or 43.
int mark_column(BitGroup group, int step_position) {
  return group == BitGroup::left ? left_first_column + step_position
                                 : right_first_column - step_position;
}

struct InputBytes {
  int first;
  int second;
};

InputBytes read_inputs(PortIo& io, const DioPorts& ports) {
  const int first = io.read_byte(ports.input_first);
  const int second = io.read_byte(ports.input_second);
  return {first, second};
}

// The jig's relay lines are active low, so a 1 read back turns its line on.
void show_on_jig(PortIo& io, const DioPorts& ports, int first, int second) {
  write_port(io, ports.readback_first, 255 - first);
  write_port(io, ports.readback_second, 255 - second);
}

// Both ports carry the same value, so either byte read back is checked against that one number.
void write_outputs(PortIo& io, const DioPorts& ports, int value) {
  write_port(io, ports.output_first, value);
  write_port(io, ports.output_second, value);
}

void walking_bit_diagnosis(Console& console, PortIo& io, const DioPorts& ports) {
  print_at(console, verdict_row, 15, found_error_text);
  int failures = 0;
  int first_mask = 0;
  int second_mask = 0;
  int bit = 1;
  for (int step_position = 0; step_position <= 28; step_position += mark_spacing) {
    write_outputs(io, ports, bit);
    console.delay(diagnosis_pause);
    const InputBytes read = read_inputs(io, ports);
    show_on_jig(io, ports, read.first, read.second);
    // Both marks start as passed; check then overprints the one that failed.
    print_at(console, marks_row, mark_column(BitGroup::left, step_position), "O");
    print_at(console, marks_row, mark_column(BitGroup::right, step_position), "O");
    // A failing line is marked, counted, sounded and shown on the jig, first byte first.
    const auto check = [&](int byte_read, BitGroup group, int& mask) {
      if (byte_read == bit) {
        return;
      }
      print_at(console, marks_row, mark_column(group, step_position), "X");
      ++failures;
      mask += bit;
      console.beep();
      show_on_jig(io, ports, first_mask, second_mask);
    };
    check(read.first, BitGroup::left, first_mask);
    check(read.second, BitGroup::right, second_mask);
    bit *= 2;
  }
  console.move_cursor(verdict_row, 15);
  console.print_text(error_count_text, LineEnd::no);
  console.print_number(static_cast<float>(failures), LineEnd::yes);
  console.beep();
  console.beep();
}

}  // namespace

void show_bit_marks(Console& console, int value, BitGroup group) {
  for (int j = 0; j < 8; ++j) {
    const bool set = (value >> j & 1) != 0;
    print_at(console, marks_row, mark_column(group, mark_spacing * j), set ? "O" : "-");
  }
}

void dio_loopback_test(Console& console, PortIo& io, const DioPorts& ports) {
  int mismatches = 0;
  // A mismatch does not stop the sweep, and a pattern with both bytes wrong counts once.
  for (int pattern = 0; pattern <= 255; ++pattern) {
    write_outputs(io, ports, pattern);
    const InputBytes read = read_inputs(io, ports);
    show_bit_marks(console, read.first, BitGroup::left);
    show_bit_marks(console, read.second, BitGroup::right);
    show_on_jig(io, ports, read.first, read.second);
    if (read.first != pattern || read.second != pattern) {
      ++mismatches;
    }
  }
  if (mismatches == 0) {
    console.beep();
    print_at(console, verdict_row, 20, good_text);
    return;
  }
  print_at(console, verdict_row, 20, problem_text);
  walking_bit_diagnosis(console, io, ports);
}

}  // namespace trimbench
