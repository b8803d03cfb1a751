/*
 * Steps each channel in turn through its voltage range, with beeps and delays between the steps.
 * Each step turns a voltage into a code, writes it to the channel, shows it and routes the meter
 * there. The channel counter is the program's own state, because the meter routing reads it from
 * there.
 */
#include "m517_calibration/trim_program.h"
#include "ports/channel_output.h"
#include "text/conversions.h"

namespace trimbench::m517 {

namespace {

constexpr int delay_passes = 5000;
// A half is exact in binary, so the repeated sums hit 5 V exactly and the last step is not lost.
constexpr float sweep_step = 0.5F;
constexpr float full_scale = 5;

// One less than the truncated scale value, so that 5 V gives 4095; only the lowest step of
// a range would fall below 0.
float sweep_code(Polarity polarity, float voltage) {
  // Unipolar 0.5 V scales to 409.6 and gives 408; bipolar 0 V scales to 2048 and gives 2047.
  const float scaled = polarity == Polarity::unipolar ? voltage * 4096 / full_scale
                                                      : voltage * 2048 / full_scale + 2048;
  // The lowest step scales to 0 and would become -1, hence the floor at 0.
  const float code = truncate(scaled) - 1;
  return code < 0 ? 0 : code;
}

void show_sweep_step(Console& console, int channel, float voltage) {
  console.move_cursor(20, 10);
  console.print_text(" D/A CHANNEL ", LineEnd::no);
  console.print_number(static_cast<float>(channel), LineEnd::no);
  console.print_formatted(" OUT Voltage : ##.####", voltage, LineEnd::yes);
}

}  // namespace

void voltage_sweep(TrimProgram& program) {
  TrimState& state = program.state;
  Console& console = program.console;
  const float sweep_start = state.polarity == Polarity::unipolar ? 0 : -full_scale;
  const float sweep_end = full_scale;
  // Ends with the channel one past the last, which the next calibration step wraps to 0.
  for (state.channel = 0; state.channel <= last_channel; ++state.channel) {
    console.beep();
    console.beep();
    console.delay(delay_passes);
    // Both ends are included: 11 steps for unipolar, 21 for bipolar.
    for (float voltage = sweep_start; voltage <= sweep_end; voltage += sweep_step) {
      console.beep();
      console.delay(delay_passes);
      const CodeParts parts = split_code(sweep_code(state.polarity, voltage));
      write_channel(program.io, static_cast<float>(state.channel), parts.high_part, parts.low_part);
      show_sweep_step(console, state.channel, voltage);
      route_meter(state, program.io);
    }
  }
}

}  // namespace trimbench::m517
