/*
 * Turns a channel number into its pair of ports, so channel 3 starts 6 above board_base, and
 * rounds both parts to whole numbers.
 */
#include "demos/channel_output.h"

#include "console/conversions.h"
#include "ports/port_map.h"

namespace trimbench {

void write_channel(PortIo& ports, float channel, float high_part, float low_part) {
  const auto even_port = static_cast<float>(board_base + 2.0 * channel);
  ports.write_byte(to_port_word(even_port), round_to_int16(high_part));
  ports.write_byte(to_port_word(even_port + 1), round_to_int16(low_part));
}

}  // namespace trimbench
