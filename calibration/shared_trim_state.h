#pragma once

#include <string>

#include "calibration/calibration_mode.h"

namespace trimbench {

// The fields of a calibration program's state record that the shared key loop and test-all
// sequence read and write. Each program's TrimState begins with them.
struct SharedTrimState {
  int channel = 0;
  OutputKind output_kind = OutputKind::voltage;
  Polarity polarity = Polarity::unipolar;
  bool quit_requested = false;
  std::string key_text;  // the last keyboard poll's

  bool operator==(const SharedTrimState&) const = default;
};

}  // namespace trimbench
