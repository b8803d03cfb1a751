/*
 * Takes the board through unipolar voltage, bipolar voltage and the current loop, six channels
 * each, with a prompt for the operator between passes and the digital I/O test at the end. Each
 * channel is one calibration step and a hold; an abandoned hold returns at once, keeps the state
 * and skips the rest.
 */
#include <string_view>

#include "dio_test/dio_loopback_test.h"
#include "m517_calibration/m517trim.h"

namespace trimbench::m517 {

namespace {

constexpr std::string_view jumper_prompt = "* PLEASE CHANGE JUMPER JP9-JP24 THEN PRESS <ENTER> *";
constexpr std::string_view meter_prompt =
    "**    PLEASE CHANGE DVM TO DAM THEN PRESS < ENTER >    **";

constexpr int pass_count = 3;

}  // namespace

SequenceEnd test_all(TrimProgram& program) {
  trim_state& state = program.state;
  state.channel = 0;
  state.output_kind = OutputKind::voltage;
  state.polarity = Polarity::unipolar;
  int pass_index = 0;
  while (pass_index < pass_count) {
    // The loop runs on the shared channel: a key caught by a hold's last poll acts in the
    // next step, channel keys included.
    for (state.channel = 0; state.channel <= last_channel; ++state.channel) {
      // With + caught while channel 1 is held, the loop goes to 2 and the step to 3, so channel 2
      // is passed over.
      calibration_step(program);
      if (wait_or_escape(program.console, state.key_text) == SequenceEnd::abandoned) {
        return SequenceEnd::abandoned;
      }
    }
    ++pass_index;
    if (pass_index == 1) {
      state.polarity = Polarity::bipolar;
      operator_prompt(program.console, jumper_prompt);
    }
    if (pass_index == 2) {
      state.output_kind = OutputKind::current_loop;
      state.polarity = Polarity::unipolar;
      operator_prompt(program.console, meter_prompt);
    }
  }
  dio_loopback_test(program.console, program.io, m517_dio_ports);
  // The channel is 6 here, beyond the routing tables; the wrap in calibration_step brings it to 0
  // before it is routed again.
  return SequenceEnd::completed;
}

}  // namespace trimbench::m517
