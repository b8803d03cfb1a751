/*
 * Hands the board's identity, ports, key help and program body to the launcher, whose result
 * becomes the exit status.
 */
#include "launch/launch.h"
#include "m517_calibration/trim_program.h"

int main(int argc, char** argv) {
  using namespace trimbench;
  return run_program(
      {m517::m517trim_identity, "calibrates an M-517 analog output board on the test bench",
       Board::m517, m517_calibration_ports, m517::key_help},
      arguments_after_name(argc, argv), m517::run_m517trim);
}
