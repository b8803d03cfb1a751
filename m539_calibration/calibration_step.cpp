/*
 * Runs one pass of the calibration: the key just read changes the state, the set point is brought
 * back into range, the output value is chosen, and the screen and then the ports receive it. The
 * key must already be in key_text, and its scan code in scan_text, when calibration_step is
 * called. The state stays in the program from pass to pass, so what a key sets holds for the
 * passes that follow.
 */
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/key_table.h"
#include "calibration/mode_keys.h"
#include "calibration/step_screen.h"
#include "console/placed_text.h"
#include "dio_test/loopback.h"
#include "m539_calibration/trim_program.h"

namespace trimbench::m539 {

namespace {

// Steps add up in single precision: twenty-five of them fall just short of 2.5 V, which gives code
// 2047 and not 2048.
constexpr float set_point_step = 0.1F;
// The set point stays just below full scale, where the code would pass 4095.
constexpr float below_full_scale = 0.0001F;

struct ModeTexts {
  StepTitles titles;
  std::string_view connect_line;  // row 21, the channel follows
};

// By calibration state; the texts of each alternative have one length.
constexpr std::array<ModeTexts, 3> mode_texts{{
    {{" NOW CALIBRATION VOLTAGE OUTPUT ", " NOW CALIBRATION UNIPOLAR "},
     " Connect DVM (DC Voltage Meter) to Analog output Channel:"},
    {{" NOW CALIBRATION VOLTAGE OUTPUT ", " NOW CALIBRATION BIPOLAR  "},
     " Connect DVM (DC Voltage Meter) to Analog output Channel:"},
    {{" NOW CALIBRATION CURRENT LOOP   ", " NOW CALIBRATION UNIPOLAR "},
     " Connect DAM (DC Current Meter) to Analog output Channel:"},
}};

void next_channel(TrimState& state) {
  ++state.channel;
}

void previous_channel(TrimState& state) {
  --state.channel;
}

void raise_set_point(TrimState& state) {
  state.set_point += set_point_step;
}

void lower_set_point(TrimState& state) {
  state.set_point += -set_point_step;
}

// The channel keys are the arrows, known by their scan code alone, so a typed M or K is none.
constexpr std::array<KeyBinding<TrimState>, 2> arrow_keys{{
    {"M", next_channel},
    {"K", previous_channel},
}};

constexpr std::array<KeyBinding<TrimState>, 5> step_keys{{
    {"+", raise_set_point},
    {"=", raise_set_point},
    {"-", lower_set_point},
    {"R", [](TrimState& state) { state.full_scale = 10; }},
    {"C", [](TrimState& state) { state.use_set_point = true; }},
}};

void apply_key(TrimProgram& program) {
  TrimState& state = program.state;
  for (const KeyBinding<TrimState>& key : arrow_keys) {
    if (state.scan_text == key.key) {
      key.act(state);
    }
  }
  run_key_table(step_keys, state.key_text, state);
  // Wraps after every key, not just the arrows, because a completed test-all sequence leaves the
  // channel at 8, one past the end of the channel tables.
  state.channel = wrapped_channel(state.channel, last_channel);
  apply_mode_keys(program.console, program.io, m539_dio_ports, state.key_text, state.output_kind,
                  state.polarity);
}

// Must follow the keys, since B, U and R move the limits: at -0.5 V bipolar, U makes the lowest
// value 0 and the set point becomes 0. At 5 V full scale the top is 4.9999.
void limit_set_point(TrimState& state) {
  if (state.set_point >= state.full_scale) {
    state.set_point = state.full_scale - below_full_scale;
  }
  const float lowest = state.polarity == Polarity::unipolar ? 0 : -state.full_scale;
  if (state.set_point <= lowest) {
    state.set_point = lowest;
  }
}

}  // namespace

std::vector<std::string> step_key_texts() {
  std::vector<std::string> keys;
  for (const KeyBinding<TrimState>& arrow : arrow_keys) {
    // A plain literal would end at the NUL, so the two-character text of an arrow is built from a
    // counted string.
    keys.push_back(std::string(1, '\0') + std::string(arrow.key));
  }
  for (const KeyBinding<TrimState>& row : step_keys) {
    keys.emplace_back(row.key);
  }
  return keys;
}

void calibration_step(TrimProgram& program) {
  apply_key(program);
  TrimState& state = program.state;
  limit_set_point(state);

  const CalibrationState calibration = calibration_state(state.output_kind, state.polarity);
  const ModeTexts& texts = mode_texts[static_cast<std::size_t>(calibration)];
  state.output_value = state.use_set_point ? state.set_point : calibration_point_volts(calibration);

  Console& console = program.console;
  program.step_screen.draw(console, state, [&console, &state, calibration, &texts] {
    console.move_cursor(21, 5);
    console.print_text(texts.connect_line, LineEnd::no);
    console.print_number(static_cast<float>(state.channel), LineEnd::yes);
    print_at(console, 16, 8, "NOTE :");
    print_step_texts(console, state.channel, calibration, texts.titles);
    draw_outputs(console, state);
  });
  // Stands outside the drawing, so the ports are written on each pass even when the screen is left
  // as it stands.
  write_outputs(state, program.io);
}

}  // namespace trimbench::m539
