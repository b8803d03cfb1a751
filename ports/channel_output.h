#pragma once

#include "ports/port_io.h"

namespace trimbench {

// A D/A code as the board takes it: the high part, code ÷ 256 truncated, for the even port of
// the channel's pair, and what is left, code − 256 × high part, for the odd one.
struct CodeParts {
  float high_part;
  float low_part;
};

CodeParts split_code(float code);

// Writes a D/A code's parts to a channel's register pair, the high part first. The port goes
// through to_port_word and each part through round_to_int16, so a fractional part goes out
// rounded to the nearest whole number, ties to even.
void write_channel(PortIo& io, float channel, float high_part, float low_part);

}  // namespace trimbench
