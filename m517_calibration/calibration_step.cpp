#include <array>
#include <cstddef>
#include <string>

#include "calibration/mode_keys.h"
#include "calibration/step_screen.h"
#include "dio_test/dio_loopback_test.h"
#include "m517_calibration/trim_program.h"

namespace trimbench::m517 {

namespace {

// By calibration state; the texts of each alternative have one length.
constexpr std::array<StepTitles, 3> step_titles{{
    {" NOW TESTING VOLTAGE OUTPUT ", " NOW TESTING UNIPOLAR "},
    {" NOW TESTING VOLTAGE OUTPUT ", " NOW TESTING BIPOLAR  "},
    {" NOW TESTING CURRENT LOOP   ", " NOW TESTING UNIPOLAR "},
}};

void apply_key(TrimProgram& program) {
  trim_state& state = program.state;
  const std::string& key = state.key_text;
  if (key == "=" || key == "+") {
    ++state.channel;
  }
  if (key == "-") {
    --state.channel;
  }
  state.channel = wrapped_channel(state.channel, last_channel);
  apply_mode_keys(program.console, program.io, m517_dio_ports, key, state.output_kind,
                  state.polarity);
  if (state.output_kind == OutputKind::current_loop) {
    state.polarity = Polarity::unipolar;
  }
}

}  // namespace

void calibration_step(TrimProgram& program) {
  apply_key(program);
  const CalibrationState calibration =
      calibration_state(program.state.output_kind, program.state.polarity);
  print_step_texts(program.console, program.state.channel, calibration,
                   step_titles[static_cast<std::size_t>(calibration)]);
  refresh_outputs(program);
}

}  // namespace trimbench::m517
