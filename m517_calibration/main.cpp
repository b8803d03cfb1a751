#include "launch/launch.h"
#include "m517_calibration/trim_program.h"

int main() {
  using namespace trimbench;
  return run_program({m517::m517trim_identity, Board::m517, m517_calibration_ports},
                     m517::run_m517trim);
}
