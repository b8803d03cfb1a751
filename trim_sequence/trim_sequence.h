#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace trimbench {

// How a test-all sequence of a calibration program ends: run through, or abandoned with E,
// after which the program goes back to its main screen.
enum class SequenceEnd { completed, abandoned };

// Holds the current step on the bench for 5000 keyboard polls while the operator trims, each
// poll stored in key_text as the next step will see it. E or e abandons the sequence at once.
[[nodiscard]] SequenceEnd wait_or_escape(Console& console, std::string& key_text);

// Asks the operator to change something on the bench: the text on row 9 from column 9 with
// columns 10 to 59 blinking, until the operator answers with Enter.
void operator_prompt(Console& console, std::string_view text);

}  // namespace trimbench
