#include "calibration/mode_keys.h"

namespace trimbench {

void apply_mode_keys(Console& console, PortIo& io, const DioPorts& ports, std::string_view key,
                     OutputKind& output_kind, Polarity& polarity) {
  if (key == "V" || key == "v") {
    output_kind = OutputKind::voltage;
  }
  if (key == "A" || key == "a") {
    output_kind = OutputKind::current_loop;
  }
  if (key == "U" || key == "u") {
    polarity = Polarity::unipolar;
  }
  if (key == "B" || key == "b") {
    polarity = Polarity::bipolar;
  }
  if (key == "t" || key == "T") {
    dio_loopback_test(console, io, ports);
  }
}

}  // namespace trimbench
