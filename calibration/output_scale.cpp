/*
 * Draws the scale line, the blinking marker and the rows of symbols below. Marker and symbols take
 * their columns from the same three functions, which keeps the marker exactly above its symbol.
 * The line is printed first, since it wipes the previous marker, and the new marker goes on top of
 * it.
 */
#include "calibration/output_scale.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "console/placed_text.h"

namespace trimbench {

namespace {

constexpr int scale_row = 10;
constexpr int scale_column = 5;
constexpr int symbol_row = 12;
constexpr std::size_t scale_length = 60;

constexpr char line_char = '\xC4';              // ─
constexpr char marker_char = '\x02';            // ☻
constexpr char unipolar_symbol = '\xB1';        // ▒
constexpr char bipolar_symbol = '\xDB';         // █
constexpr char current_symbol = '\xB0';         // ░
constexpr std::uint8_t marker_attribute = 248;  // blinking

constexpr std::array<char, scale_length> scale_characters = [] {
  std::array<char, scale_length> line{};
  line.fill(line_char);
  return line;
}();
constexpr std::string_view scale_line{scale_characters.data(), scale_characters.size()};

// Unipolar and bipolar columns interleave, four apart for each channel: channel 0 has 10 and 8,
// channel 1 has 14 and 12. With eight channels the last unipolar symbol is at 38, clear of the
// current loop's, which run from 42 to 56.
constexpr int unipolar_column(int channel) {
  return 10 + 4 * channel;
}
constexpr int bipolar_column(int channel) {
  return 8 + 4 * channel;
}
constexpr int current_column(int channel) {
  return 42 + 2 * channel;
}

int marker_column(int channel, CalibrationState state) {
  switch (state) {
    case CalibrationState::unipolar_voltage:
      return unipolar_column(channel);
    case CalibrationState::bipolar_voltage:
      return bipolar_column(channel);
    // The current loop leaves the switch for the return below it, which also gives the function a
    // value on every path.
    case CalibrationState::current_loop:
      break;
  }
  return current_column(channel);
}

}  // namespace

void draw_scale(Console& console, int channel_count, int channel, CalibrationState state) {
  // Printing the line gives its cells the normal attribute, which takes the old marker's away.
  print_at(console, scale_row, scale_column, scale_line);

  const int column = marker_column(channel, state);
  print_at(console, scale_row, column, std::string_view(&marker_char, 1));
  // A text cell is a character byte followed by its attribute byte, hence the + 1. This must come
  // after the marker is printed, because printing sets the normal attribute and would stop the
  // blinking.
  console.write_cell_byte(static_cast<std::uint16_t>(cell_offset(scale_row, column) + 1),
                          marker_attribute);

  for (int k = 0; k < channel_count; ++k) {
    print_at(console, symbol_row, unipolar_column(k), std::string_view(&unipolar_symbol, 1));
    print_at(console, symbol_row, bipolar_column(k), std::string_view(&bipolar_symbol, 1));
    print_at(console, symbol_row, current_column(k), std::string_view(&current_symbol, 1));
  }
}

}  // namespace trimbench
