/*
 * Runs a program body on the harness's own console and ports, and renders what was recorded.
 */
#include "launch/testing/headless_run.h"

namespace trimbench::testing {

void HeadlessRun::run(const ProgramBody& body) {
  ending = run_to_end(console, io, body);
}

std::string HeadlessRun::events_text(const PortFilter& filter) const {
  return testing::events_text(bus.accesses(), terminal.bells_at, filter);
}

}  // namespace trimbench::testing
