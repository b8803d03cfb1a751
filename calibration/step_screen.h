#pragma once

#include <string_view>

#include "calibration/calibration_mode.h"
#include "console/console.h"

namespace trimbench {

// The two titles of the step screen, which each program words in its own way.
struct StepTitles {
  std::string_view kind_title;  // voltage output or current loop
  std::string_view mode_title;  // unipolar or bipolar
};

// Rows 17, 18, 9, 13 and 14 of the step screen, in that order: the titles and the jumper
// setting, the trimmer of the channel and the meter reading to reach, and the legend of the
// output scale.
void print_step_texts(Console& console, int channel, CalibrationState state,
                      const StepTitles& titles);

}  // namespace trimbench
