/*
 * Hands the launcher the M-539's identity, board, ports and key help, with run_m539 as the body.
 */
#include "launch/launch.h"
#include "m539_calibration/trim_program.h"

int main(int argc, char** argv) {
  using namespace trimbench;
  return run_program(
      {m539::m539_identity, "calibrates an M-539 analog output board on the test bench",
       Board::m539, m539_calibration_ports, m539::key_help},
      arguments_after_name(argc, argv), m539::run_m539);
}
