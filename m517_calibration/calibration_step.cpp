#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "dio_test/dio_loopback_test.h"
#include "m517_calibration/m517trim.h"

namespace trimbench::m517 {

namespace {

// What the step screen tells the operator in each calibration state.
struct StepTexts {
  std::string_view mode_title;
  std::string_view kind_title;
  std::string_view target_text;
  int trim_group;  // the trimmer is VR<channel + 1>-<trim_group>
  std::string_view jumper_text;
};

enum class CalibrationState { unipolar_voltage, bipolar_voltage, current_loop };

// The texts of each alternative have one length, so a redraw covers the previous one.
constexpr std::array<StepTexts, 3> step_texts{{
    {" NOW TESTING UNIPOLAR ", " NOW TESTING VOLTAGE OUTPUT ", " UNTILL DVM = 4.9988 V ", 2,
     " JP9 - JP24 SHOULD BE SET TO 2-3 "},
    {" NOW TESTING BIPOLAR  ", " NOW TESTING VOLTAGE OUTPUT ", " UNTILL DVM = 0.0000 V ", 1,
     " JP9 - JP24 SHOULD BE SET TO 1-2 "},
    {" NOW TESTING UNIPOLAR ", " NOW TESTING CURRENT LOOP   ", " UNTILL DAM = 4.0000 mA", 3,
     " JP9 - JP24 SHOULD BE SET TO 2-3 "},
}};

// Code page 437: └ and ┘ close the frame, ─ runs between them.
constexpr std::string_view output_frame =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "VOLTAGE OUT"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"
    "   "
    "\xC0\xC4"
    "CURRENT OUT"
    "\xC4\xD9";
constexpr std::string_view meter_hint = "      USE VOLTAGE METER (DVM)         USE DAM ";

constexpr int scale_row = 10;
constexpr int symbol_row = 12;
constexpr int scale_length = 60;
constexpr std::uint8_t line_char = 196;         // ─
constexpr std::uint8_t marker_char = 2;         // ☻
constexpr std::uint8_t bipolar_symbol = 219;    // █
constexpr std::uint8_t unipolar_symbol = 177;   // ▒
constexpr std::uint8_t current_symbol = 176;    // ░
constexpr std::uint8_t marker_attribute = 248;  // blinking

void print_at(Console& console, int row, int column, std::string_view text) {
  console.move_cursor(row, column);
  console.print_text(text, LineEnd::yes);
}

void apply_key(TrimProgram& program) {
  trim_state& state = program.state;
  const std::string& key = state.key_text;
  if (key == "=" || key == "+") {
    ++state.channel;
  }
  if (key == "-") {
    --state.channel;
  }
  if (state.channel > last_channel) {
    state.channel = 0;
  }
  if (state.channel < 0) {
    state.channel = last_channel;
  }
  if (key == "V" || key == "v") {
    state.output_kind = OutputKind::voltage;
  }
  if (key == "A" || key == "a") {
    state.output_kind = OutputKind::current_loop;
  }
  if (key == "U" || key == "u") {
    state.polarity = Polarity::unipolar;
  }
  if (key == "B" || key == "b") {
    state.polarity = Polarity::bipolar;
  }
  if (key == "t" || key == "T") {
    dio_loopback_test(program.console, program.io, m517_dio_ports);
  }
  if (state.output_kind == OutputKind::current_loop) {
    state.polarity = Polarity::unipolar;
  }
}

// The current loop is always unipolar, so these are the only states there are.
const StepTexts& texts_of(const trim_state& state) {
  CalibrationState calibration = state.polarity == Polarity::unipolar
                                     ? CalibrationState::unipolar_voltage
                                     : CalibrationState::bipolar_voltage;
  if (state.output_kind == OutputKind::current_loop) {
    calibration = CalibrationState::current_loop;
  }
  return step_texts[static_cast<std::size_t>(calibration)];
}

void print_step_screen(Console& console, int channel, const StepTexts& texts) {
  print_at(console, 17, 10, texts.kind_title);

  console.move_cursor(18, 10);
  console.print_text(texts.mode_title, LineEnd::no);
  console.print_text("   ", LineEnd::no);
  console.print_text(texts.jumper_text, LineEnd::yes);

  console.move_cursor(9, 10);
  console.print_text(" D/A CH = ", LineEnd::no);
  console.print_number(static_cast<float>(channel), LineEnd::no);
  console.print_text("  ", LineEnd::no);
  console.print_text("Trim  VR", LineEnd::no);
  console.print_number(static_cast<float>(channel + 1), LineEnd::no);
  console.print_text("-", LineEnd::no);
  console.print_number(static_cast<float>(texts.trim_group), LineEnd::no);
  console.print_text(" ", LineEnd::no);
  console.print_text(texts.target_text, LineEnd::yes);

  print_at(console, 13, 8, output_frame);
  print_at(console, 14, 8, meter_hint);
}

int marker_column(const trim_state& state) {
  if (state.output_kind == OutputKind::current_loop) {
    return 42 + 2 * state.channel;
  }
  const int offset = state.polarity == Polarity::unipolar ? 2 : 0;
  return 8 + offset + 4 * state.channel;
}

}  // namespace

void calibration_step(TrimProgram& program) {
  apply_key(program);
  print_step_screen(program.console, program.state.channel, texts_of(program.state));
  draw_output_scale(program);
}

void draw_output_scale(TrimProgram& program) {
  Console& console = program.console;
  // Built once: the key loop draws it a thousand times a second.
  static const std::string scale_line = repeat_char(scale_length, char_text(line_char));
  print_at(console, scale_row, 5, scale_line);

  const int column = marker_column(program.state);
  print_at(console, scale_row, column, char_text(marker_char));
  console.write_cell_byte(static_cast<std::uint16_t>(cell_offset(scale_row, column) + 1),
                          marker_attribute);

  for (int channel = 0; channel <= last_channel; ++channel) {
    print_at(console, symbol_row, 10 + 4 * channel, char_text(unipolar_symbol));
    print_at(console, symbol_row, 8 + 4 * channel, char_text(bipolar_symbol));
    print_at(console, symbol_row, 42 + 2 * channel, char_text(current_symbol));
  }

  write_step_output(program.state, program.io);
}

}  // namespace trimbench::m517
