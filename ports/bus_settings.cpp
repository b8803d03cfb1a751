#include "ports/bus_settings.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "console/setting_text.h"
#include "ports/hardware_bus.h"

namespace trimbench {

std::unique_ptr<Bus> open_bus(const char* ports_setting, std::span<const PortRange> ports,
                              const OpenSimulatedBus& open_simulated) {
  const std::string_view setting = ports_setting == nullptr ? "sim" : ports_setting;
  if (setting == "sim") {
    return open_simulated();
  }
  if (setting == "hw") {
    return HardwareBus::open(ports);
  }
  throw std::runtime_error("TRIMBENCH_PORTS=" + printable(setting) +
                           ": expected \"sim\" or \"hw\"");
}

BenchConnection connect_bench(const char* ports_setting, const char* trace_setting,
                              std::span<const PortRange> ports,
                              const OpenSimulatedBus& open_simulated) {
  if (trace_setting != nullptr && *trace_setting == '\0') {
    throw std::runtime_error("TRIMBENCH_TRACE is empty: expected the path of a file");
  }
  BenchConnection connection{open_bus(ports_setting, ports, open_simulated)};
  if (trace_setting != nullptr) {
    auto trace = std::make_unique<TracingBus>(trace_setting, std::move(connection.bus));
    connection.trace = trace.get();
    connection.bus = std::move(trace);
  }
  return connection;
}

}  // namespace trimbench
