/*
 * Connects one meter with two port writes. After a change of output kind the other meter stays
 * connected until the second write.
 */
#include "calibration/meter_select.h"

namespace trimbench {

void select_meter(PortIo& io, std::uint16_t select_base, OutputKind output_kind, int bits) {
  const int voltmeter = select_base;
  const int current_meter = select_base + 1;
  if (output_kind == OutputKind::voltage) {
    write_port(io, voltmeter, bits);
    write_port(io, current_meter, 0);
  } else {
    write_port(io, current_meter, bits);
    write_port(io, voltmeter, 0);
  }
}

}  // namespace trimbench
