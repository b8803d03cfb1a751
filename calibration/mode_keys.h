#pragma once

#include <string_view>

#include "calibration/calibration_mode.h"
#include "console/console.h"
#include "dio_test/dio_loopback_test.h"
#include "ports/port_io.h"

namespace trimbench {

// The keys of the calibration step that both programs know: V and A choose voltage output or
// the current loop, U and B unipolar or bipolar, and T runs the digital I/O test to its end
// before the step goes on. The current loop is always unipolar, whatever the keys.
void apply_mode_keys(Console& console, PortIo& io, const DioPorts& ports, std::string_view key,
                     OutputKind& output_kind, Polarity& polarity);

}  // namespace trimbench
