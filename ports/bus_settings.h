#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "ports/bus.h"
#include "ports/port_map.h"
#include "ports/trace.h"

namespace trimbench {

// Opens the simulated bench of the program's board; throws a Failure when it cannot.
using OpenSimulatedBus = std::function<std::unique_ptr<Bus>()>;
// Puts what follows the real board around it, or gives it back as it is.
using FollowHardware = std::function<std::unique_ptr<Bus>(std::unique_ptr<Bus>)>;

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

// The first half of opening the bus: what TRIMBENCH_PORTS chooses (null when unset), with the
// real ports already taken for "hw", and the trace file that TRIMBENCH_TRACE names (null:
// unset) already open. The simulated bench, which outlives the run, is left for the second
// half, so that whatever else can refuse the start comes in between.
class BusRequest {
 public:
  // Throws StartRefusal when a setting is bad (another TRIMBENCH_PORTS is
  // refused naming the accepted values), the real ports refuse or the file cannot be opened;
  // no port has been written then and no trace file made.
  BusRequest(const char* ports_setting, const char* trace_setting,
             std::span<const PortRange> ports);

  // The second half: for "sim" or unset, the simulated bench that open_simulated opens; for
  // "hw", the real ports as follow makes them; the bus wrapped in the trace when there is one.
  BenchConnection connect(const OpenSimulatedBus& open_simulated,
                          const FollowHardware& follow = {}) &&;

  // The second half is to open the simulated bench.
  bool simulated() const { return simulated_; }

 private:
  bool simulated_;
  std::unique_ptr<Bus> hardware_;
  std::optional<TraceFile> trace_;
};

}  // namespace trimbench
