/*
 * Splits a D/A code into two parts and writes them to a channel's port pair: channel 7, for
 * example, gets 704 + 2 × 7 = 718 and then 719.
 */
#include "ports/channel_output.h"

#include "ports/port_map.h"
#include "text/conversions.h"

namespace trimbench {

CodeParts split_code(float code) {
  const float high_part = truncate(code / 256);
  return {high_part, code - 256 * high_part};
}

void write_channel(PortIo& io, float channel, float high_part, float low_part) {
  const auto even_port = static_cast<float>(board_base + 2.0 * channel);
  io.write_byte(to_port_word(even_port), round_to_int16(high_part));
  io.write_byte(to_port_word(even_port + 1), round_to_int16(low_part));
}

}  // namespace trimbench
