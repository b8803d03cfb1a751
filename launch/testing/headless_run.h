#pragma once

#include <optional>
#include <string>

#include "bench/testing/bench_recording_bus.h"
#include "console/console.h"
#include "console/testing/recording_terminal.h"
#include "launch/launch.h"
#include "ports/port_io.h"
#include "ports/testing/port_texts.h"

namespace trimbench::testing {

// A program without a terminal or a port: scripted keys, a recording bus, no pace.
struct HeadlessRun {
  explicit HeadlessRun(ProgramIdentity identity) : console(terminal, identity, 0) {}

  BenchRecordingBus bus;
  RecordingTerminal terminal{[this] { return bus.accesses().size(); }};
  Console console;
  PortIo io{bus};

  // Runs the program as its entry does, to its end at the latest at the poll or line input after
  // the script, with the report of a fatal error or a break, and its last screen shown.
  void run(const ProgramBody& body);
  // How it ended; none before it has run.
  std::optional<RunEnding> ending;

  // The port writes with the bells among them, as events_text shows them.
  std::string events_text(const PortFilter& filter = {}) const;
};

// The headless run of one program.
template <const ProgramIdentity& identity, auto body>
struct ProgramRun : HeadlessRun {
  ProgramRun() : HeadlessRun(identity) {}

  void run() { HeadlessRun::run(body); }
};

}  // namespace trimbench::testing
