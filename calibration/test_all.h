#pragma once

#include <string>
#include <string_view>

#include "calibration/calibration_mode.h"
#include "console/console.h"
#include "dio_test/loopback.h"

namespace trimbench {

// How a test-all sequence of a calibration program ends: run through, or abandoned with E,
// after which the program goes back to its main screen.
enum class SequenceEnd { completed, abandoned };

inline constexpr std::string_view jumper_prompt =
    "* PLEASE CHANGE JUMPER JP9-JP24 THEN PRESS <ENTER> *";
inline constexpr std::string_view meter_prompt =
    "**    PLEASE CHANGE DVM TO DAM THEN PRESS < ENTER >    **";

// Holds the current step on the bench for 5000 keyboard polls while the operator trims, each
// poll stored in key_text as the next step will see it. E or e abandons the sequence at once.
[[nodiscard]] SequenceEnd wait_or_escape(Console& console, std::string& key_text);

// Asks the operator to change something on the bench: the text on row 9 from column 9 with
// columns 10 to 59 blinking, until the operator answers with Enter.
void operator_prompt(Console& console, std::string_view text);

// The test-all sequence of a calibration program: every channel held in unipolar voltage,
// then, after the jumpers are moved, in bipolar voltage, then, after the voltmeter is exchanged
// for the current meter, on the current loop, unipolar whatever a key caught before it chose;
// last the digital I/O test. The program's state record has channel, output_kind, polarity and
// key_text; step is its calibration step. The passes run on the program's own channel, so a key
// caught by a hold's last poll acts in the next step as it would in the key loop; the M-517's
// channel keys with it, but not the M-539's arrows, whose scan code only its key loop reads.
template <typename Program, typename Step>
[[nodiscard]] SequenceEnd test_all(Program& program, int channel_count, const DioPorts& ports,
                                   Step step) {
  auto& state = program.state;
  state.channel = 0;
  state.output_kind = OutputKind::voltage;
  state.polarity = Polarity::unipolar;
  for (int pass_index = 0; pass_index < 3;) {
    for (state.channel = 0; state.channel < channel_count; ++state.channel) {
      step(program);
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
  dio_loopback_test(program.console, program.io, ports);
  return SequenceEnd::completed;
}

}  // namespace trimbench
