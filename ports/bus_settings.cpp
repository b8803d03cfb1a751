/*
 * Turns two setting strings into an opened bus in two steps. The constructor judges both settings,
 * takes the real ports for "hw" and opens the trace file last; connect() then uses up the request,
 * picks the bus and puts the trace around it.
 */
#include "ports/bus_settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ports/hardware_bus.h"
#include "text/failure.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

enum class BusChoice { simulated, hardware };

BusChoice bus_choice(const char* ports_setting) {
  // Unset counts as "sim", while an empty string matches neither word and is refused.
  const std::string_view setting = ports_setting == nullptr ? "sim" : ports_setting;
  if (setting == "sim") {
    return BusChoice::simulated;
  }
  if (setting == "hw") {
    return BusChoice::hardware;
  }
  throw StartRefusal("TRIMBENCH_PORTS=" + printable(setting) + ": expected \"sim\" or \"hw\"");
}

}  // namespace

BusRequest::BusRequest(const char* ports_setting, const char* trace_setting,
                       std::span<const PortRange> ports) {
  if (trace_setting != nullptr && *trace_setting == '\0') {
    throw StartRefusal("TRIMBENCH_TRACE is empty: expected the path of a file");
  }
  // What leaves nothing behind comes first: a start refused leaves no trace file made.
  simulated_ = bus_choice(ports_setting) == BusChoice::simulated;
  if (!simulated_) {
    hardware_ = HardwareBus::open(ports);
  }
  if (trace_setting != nullptr) {
    trace_.emplace(trace_setting);
  }
}

BenchConnection BusRequest::connect(const OpenSimulatedBus& open_simulated,
                                    const FollowHardware& follow) && {
  BenchConnection connection{simulated_ ? open_simulated()
                             : follow   ? follow(std::move(hardware_))
                                        : std::move(hardware_)};
  if (trace_) {
    // The raw pointer is taken before ownership moves into connection.bus; it stays good because
    // moving a unique_ptr leaves the object where it is.
    auto trace = std::make_unique<TracingBus>(std::move(*trace_), std::move(connection.bus));
    connection.trace = trace.get();
    connection.bus = std::move(trace);
  }
  return connection;
}

}  // namespace trimbench
