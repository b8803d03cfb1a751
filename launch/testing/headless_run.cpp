#include "launch/testing/headless_run.h"

#include "console/program_end.h"

namespace trimbench::testing {

void HeadlessRun::run(const ProgramBody& body) {
  try {
    body(console, io);
  } catch (const ProgramEnd&) {
  }
}

std::string HeadlessRun::events_text(const PortFilter& filter) const {
  return testing::events_text(bus.accesses(), terminal.bells_at, filter);
}

}  // namespace trimbench::testing
