/*
 * Shows the notes of one fixed M-539 output, waits for an answer, then writes the code of that
 * output to channel 0.
 */
#include "demos/m539_demo.h"

#include "ports/channel_output.h"

namespace trimbench {

void run_m539_demo(Console& console, PortIo& ports, const M539Output& output) {
  console.clear_screen();
  for (const std::string_view line : output.notes) {
    console.print_text(line, LineEnd::yes);
  }
  // Only the wait matters: the number typed is dropped.
  console.input_number("");
  const float channel = 0;
  const auto code = static_cast<float>(output.code(output.value, output.reference));
  const CodeParts parts = split_code(code);
  write_channel(ports, channel, parts.high_part, parts.low_part);
  console.end_program();
}

}  // namespace trimbench
