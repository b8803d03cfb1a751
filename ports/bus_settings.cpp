#include "ports/bus_settings.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "console/setting_text.h"
#include "ports/hardware_bus.h"

namespace trimbench {

namespace {

enum class BusChoice { simulated, hardware };

BusChoice bus_choice(const char* ports_setting) {
  const std::string_view setting = ports_setting == nullptr ? "sim" : ports_setting;
  if (setting == "sim") {
    return BusChoice::simulated;
  }
  if (setting == "hw") {
    return BusChoice::hardware;
  }
  throw std::runtime_error("TRIMBENCH_PORTS=" + printable(setting) +
                           ": expected \"sim\" or \"hw\"");
}

}  // namespace

BenchConnection connect_bench(const char* ports_setting, const char* trace_setting,
                              std::span<const PortRange> ports,
                              const OpenSimulatedBus& open_simulated) {
  if (trace_setting != nullptr && *trace_setting == '\0') {
    throw std::runtime_error("TRIMBENCH_TRACE is empty: expected the path of a file");
  }
  // What leaves nothing behind comes first, and the simulated bench, which outlives the run,
  // last: a start refused leaves no trace file made and the bench as it was.
  const BusChoice choice = bus_choice(ports_setting);
  std::unique_ptr<Bus> bus = choice == BusChoice::hardware ? HardwareBus::open(ports) : nullptr;
  std::optional<TraceFile> file;
  if (trace_setting != nullptr) {
    file.emplace(trace_setting);
  }
  if (choice == BusChoice::simulated) {
    bus = open_simulated();
  }
  BenchConnection connection{std::move(bus)};
  if (file) {
    auto trace = std::make_unique<TracingBus>(std::move(*file), std::move(connection.bus));
    connection.trace = trace.get();
    connection.bus = std::move(trace);
  }
  return connection;
}

}  // namespace trimbench
