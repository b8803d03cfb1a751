#include "demos/m517_demo.h"

#include <algorithm>

#include "ports/channel_output.h"

namespace trimbench {

namespace {

constexpr float highest_channel = 5;
constexpr float highest_code = 4095;

// The M-517 demonstrations drop the low part's fraction themselves, where split_code leaves it
// for the port write to round: a code of 2047.5 goes out as 7 and 255, not as 7 and 0.
CodeParts with_whole_low_part(CodeParts parts) {
  return {parts.high_part, truncate(parts.low_part)};
}

bool is_channel(float channel) {
  return channel >= 0 && channel <= highest_channel && channel == truncate(channel);
}

// A typed channel picks an I/O port, so only the board's own channels are taken.
float ask_channel(Console& console) {
  for (;;) {
    const float channel = console.input_number(" Select D/A Channel (0-5):");
    if (is_channel(channel)) {
      return channel;
    }
    console.print_text("", LineEnd::yes);
    console.print_text(" Channel must be 0 to 5", LineEnd::yes);
  }
}

}  // namespace

void run_m517_demo(Console& console, PortIo& ports, const M517Range& range) {
  console.clear_screen();
  const float channel = ask_channel(console);
  const float voltage = console.input_number(range.voltage_prompt);
  const auto scaled = static_cast<float>(voltage * range.scale / range.full_scale + range.offset);
  // Beyond the range the output stops at its nearer end instead of wrapping around.
  const float code = std::clamp(scaled, 0.0f, highest_code);
  const CodeParts parts = with_whole_low_part(split_code(code));
  write_channel(ports, channel, parts.high_part, parts.low_part);
  console.end_program();
}

}  // namespace trimbench
