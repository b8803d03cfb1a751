/*
 * Carries out one step of the key loop: the pending key changes the channel or the mode, the
 * screen is drawn from the resulting state, and the output is written and routed last. All of it
 * works on the one TrimState, so the key has to come first; otherwise the screen and the ports
 * would still hold the step before it.
 */
#include <array>
#include <cstddef>

#include "calibration/key_table.h"
#include "calibration/mode_keys.h"
#include "calibration/step_screen.h"
#include "dio_test/loopback.h"
#include "m517_calibration/trim_program.h"

namespace trimbench::m517 {

namespace {

// By calibration state; the texts of each alternative have one length.
constexpr std::array<StepTitles, 3> step_titles{{
    {" NOW TESTING VOLTAGE OUTPUT ", " NOW TESTING UNIPOLAR "},
    {" NOW TESTING VOLTAGE OUTPUT ", " NOW TESTING BIPOLAR  "},
    {" NOW TESTING CURRENT LOOP   ", " NOW TESTING UNIPOLAR "},
}};

void next_channel(TrimState& state) {
  ++state.channel;
}

void previous_channel(TrimState& state) {
  --state.channel;
}

constexpr std::array<KeyBinding<TrimState>, 3> channel_keys{{
    {"+", next_channel},
    {"=", next_channel},
    {"-", previous_channel},
}};

constexpr auto channel_keys_named = keys_of(channel_keys);

void apply_key(TrimProgram& program) {
  TrimState& state = program.state;
  run_key_table(channel_keys, state.key_text, state);
  // The channel keys step past either end: + on channel 5 gives 6, which wraps to 0, and - on 0
  // gives -1, which wraps to 5. Drawing and routing need the wrapped value.
  state.channel = wrapped_channel(state.channel, last_channel);
  apply_mode_keys(program.console, program.io, m517_dio_ports, state.key_text, state.output_kind,
                  state.polarity);
}

}  // namespace

std::span<const std::string_view> channel_key_texts() {
  return channel_keys_named;
}

void calibration_step(TrimProgram& program) {
  apply_key(program);
  Console& console = program.console;
  const TrimState& state = program.state;
  program.step_screen.draw(console, state, [&console, &state] {
    const CalibrationState calibration = calibration_state(state.output_kind, state.polarity);
    print_step_texts(console, state.channel, calibration,
                     step_titles[static_cast<std::size_t>(calibration)]);
    draw_outputs(console, state);
  });
  write_step_output(state, program.io);
}

}  // namespace trimbench::m517
