#include "launch/launch.h"
#include "m539_calibration/trim_program.h"

int main() {
  using namespace trimbench;
  return run_program({m539::m539_identity, Board::m539, m539_calibration_ports}, m539::run_m539);
}
