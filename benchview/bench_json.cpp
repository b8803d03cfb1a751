#include "benchview/bench_json.h"

#include <array>
#include <cstdint>

#include "bench/board_model.h"
#include "bench/jig.h"
#include "bench/simulated_bench.h"
#include "benchview/bench_settings.h"

namespace trimbench {

namespace {

using Json = nlohmann::ordered_json;

Json channels_json(const BenchState& state, const BoardTraits& board) {
  Json channels = Json::array();
  for (int n = 0; n < board.channels; ++n) {
    const ChannelSettings settings = channel_settings(state, n);
    Json trimmers = Json::object();
    for (std::size_t t = 0; t < trimmers_per_channel; ++t) {
      trimmers[trimmer_name(n, static_cast<Trimmer>(t))] = settings.trimmer_positions[t];
    }
    channels.push_back({{"channel", n},
                        {"code", settings.code},
                        {"jumper", jumper_name(settings.jumper)},
                        {"voltage", voltage_output(reference_of(state), settings)},
                        {"loop_current", loop_current(board, settings)},
                        {"trimmers", trimmers}});
  }
  return channels;
}

Json closed_relays_json(const BenchState& state, const JigWiring& jig) {
  Json lines = Json::array();
  for (const std::uint16_t port : jig.relay_ports) {
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
      const Line line{port, bit};
      if (!relay_closed(state, line)) {
        continue;
      }
      Json leads_to = nullptr;
      if (const RelayPath* path = path_through(jig, line)) {
        leads_to = {{"channel", path->channel}, {"state", path_name(path->path)}};
      }
      lines.push_back({{"port", port}, {"bit", bit}, {"leads_to", leads_to}});
    }
  }
  return lines;
}

Json selects_json(const BenchState& state, const JigWiring& jig) {
  Json lines = Json::array();
  for (const SelectLine& select : jig.selects) {
    if (select_on(state, select.line)) {
      lines.push_back({{"port", select.line.port},
                       {"bit", select.line.bit},
                       {"meter", meter_name(select.meter)},
                       {"channel", select.channel}});
    }
  }
  return lines;
}

Json meter_json(const BenchState& state, Meter meter) {
  const MeterReading reading = read_meter(state, meter);
  Json connected = Json::array();
  for (std::size_t i = 0; i < reading.connection_count; ++i) {
    const Connection& connection = reading.connections[i];
    connected.push_back({{"channel", connection.channel}, {"state", path_name(connection.path)}});
  }
  Json json = {{"status", status_name(reading.status)}, {"connected", connected}};
  if (reading.status == MeterStatus::reading) {
    json["reading"] = reading.reading;
    json["unit"] = unit_name(unit_of(meter));
    json["text"] = reading_text(reading.reading) + " " + std::string(unit_name(unit_of(meter)));
  }
  return json;
}

Json digital_json(const BenchState& state, const BoardTraits& board) {
  Json outputs = Json::array();
  Json inputs = Json::array();
  for (int i = 0; i < 2; ++i) {
    const std::uint16_t out_port = board.digital_outputs[static_cast<std::size_t>(i)];
    const std::uint16_t in_port = board.digital_inputs[static_cast<std::size_t>(i)];
    outputs.push_back({{"port", out_port}, {"value", load(state.latches[out_port])}});
    Json faults = Json::object();
    for (int bit = 0; bit < 8; ++bit) {
      const LineFault fault = line_fault(state, board, i, bit);
      if (fault != LineFault::sound) {
        faults[fault_setting_name(i, bit)] = fault_name(fault);
      }
    }
    inputs.push_back(
        {{"port", in_port}, {"value", read_input(state, in_port)}, {"faults", faults}});
  }
  return {{"outputs", outputs}, {"inputs", inputs}};
}

Json last_writes_json(const BenchState& state) {
  Json writes = Json::array();
  const std::uint64_t count = load(state.writes);
  const std::uint64_t first = count > recent_write_count ? count - recent_write_count : 0;
  for (std::uint64_t n = first; n < count; ++n) {
    const PortWrite write = load(state.recent_writes[n % recent_write_count]);
    writes.push_back({{"port", write.port}, {"value", write.value}});
  }
  return writes;
}

}  // namespace

Json bench_json(const BenchState& state, const std::optional<std::string>& holder) {
  const BoardTraits& board = traits_of(state.header.board);
  const JigWiring& jig = jig_of(board.board);
  Json json;
  json["board"] = board.key;
  json["version"] = bench_version;
  json["held_by"] = holder ? Json(*holder) : Json(nullptr);
  json["reference"] = reference_of(state);
  json["channels"] = channels_json(state, board);
  json["closed_relay_lines"] = closed_relays_json(state, jig);
  json["meter_select_lines_on"] = selects_json(state, jig);
  json["meters"] = {{"dvm", meter_json(state, Meter::dvm)}, {"dam", meter_json(state, Meter::dam)}};
  json["digital_io"] = digital_json(state, board);
  json["last_writes"] = last_writes_json(state);
  return json;
}

}  // namespace trimbench
