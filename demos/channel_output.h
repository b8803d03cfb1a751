#pragma once

#include "ports/port_io.h"

namespace trimbench {

// Writes a D/A code's parts to a channel's register pair: the high part to the even port,
// then the low part to the odd one.
void write_channel(PortIo& ports, float channel, float high_part, float low_part);

}  // namespace trimbench
