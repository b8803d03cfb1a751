#pragma once

#include <cstdint>

#include "calibration/calibration_mode.h"
#include "ports/port_io.h"

namespace trimbench {

// Points the bench meter at a channel through the jig's meter-select pair, whose lines are
// active high: the voltmeter's at select_base, the current meter's at the next port. The
// channel's bits go to the meter in use first, then 0 to the other.
void select_meter(PortIo& io, std::uint16_t select_base, OutputKind output_kind, int bits);

}  // namespace trimbench
