#include "demos/m517_demo.h"

#include <algorithm>

#include "ports/channel_output.h"

namespace trimbench {

namespace {

constexpr float highest_channel = 5;
constexpr float highest_code = 4095;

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
  const float high_part = truncate(static_cast<float>(code / 256.0));
  const float low_part = truncate(static_cast<float>(code - high_part * 256.0));
  write_channel(ports, channel, high_part, low_part);
  console.end_program();
}

}  // namespace trimbench
