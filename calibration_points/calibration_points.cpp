/*
 * Spells trimmers, units and meters as short texts; an enum value outside its range falls to V or
 * DVM.
 */
#include "calibration_points/calibration_points.h"

namespace trimbench {

std::string trimmer_name(int channel, Trimmer trimmer) {
  // Channels count from 0 and trimmers from 1, so channel 7 gives VR8.
  return "VR" + std::to_string(channel + 1) + "-" + std::to_string(trimmer_group(trimmer));
}

std::string_view unit_name(Unit unit) {
  return unit == Unit::milliamperes ? "mA" : "V";
}

std::string_view meter_name(Meter meter) {
  return meter == Meter::dam ? "DAM" : "DVM";
}

}  // namespace trimbench
