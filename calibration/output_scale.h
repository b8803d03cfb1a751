#pragma once

#include "calibration/calibration_mode.h"
#include "console/console.h"

namespace trimbench {

// Rows 10 and 12 of the step screen: under the scale line a symbol for each channel and state
// (unipolar ▒, bipolar █, current loop ░), and on the line, two rows above the symbol of the
// channel and state under calibration, the marker ☻, blinking.
void draw_scale(Console& console, int channel_count, int channel, CalibrationState state);

}  // namespace trimbench
