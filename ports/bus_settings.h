#pragma once

#include <functional>
#include <memory>
#include <span>

#include "ports/bus.h"
#include "ports/port_map.h"
#include "ports/trace.h"

namespace trimbench {

// Opens the simulated bench of the program's board; throws std::runtime_error when it cannot.
using OpenSimulatedBus = std::function<std::unique_ptr<Bus>()>;

// What a program's entry holds for its whole run: the bus to build its PortIo on and, when
// TRIMBENCH_TRACE is set, the trace inside that bus.
struct BenchConnection {
  std::unique_ptr<Bus> bus;
  TracingBus* trace = nullptr;

  // Whenever the program is about to wait, and at the end, so the trace file is current.
  // Throws what TracingBus::flush() throws.
  void flush_trace() const {
    if (trace != nullptr) {
      trace->flush();
    }
  }
};

// Opens the bus that TRIMBENCH_PORTS chooses (null when unset): "sim" or unset, the simulated
// bench that open_simulated opens; "hw", the real ports, exactly these. When TRIMBENCH_TRACE
// names a file (null: unset), wraps the bus in a trace to that file. Throws std::runtime_error
// with one line when a setting is bad (another TRIMBENCH_PORTS is refused naming the accepted
// values), the bus refuses or the file cannot be opened; no port has been written then, no
// trace file made and the simulated bench not opened.
BenchConnection connect_bench(const char* ports_setting, const char* trace_setting,
                              std::span<const PortRange> ports,
                              const OpenSimulatedBus& open_simulated);

}  // namespace trimbench
