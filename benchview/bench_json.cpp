/*
 * Turns a bench's state into one JSON object, each section built by a helper that only reads the
 * state. bench_json looks at the bench's kind first: a simulated bench gets the outputs, meters
 * and trimmer distances that its model works out, and a real board a smaller object with the
 * program's writes and the recorded readings. The state is read section by section, with no
 * snapshot taken here. Keys come out in the order in which they are set, since the JSON type is
 * the ordered one, and something that does not apply is mostly given as null rather than left out.
 */
#include "benchview/bench_json.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "bench/board_model.h"
#include "bench/board_record.h"
#include "bench/jig.h"
#include "bench/program_asks.h"
#include "bench/simulated_bench.h"
#include "benchview/bench_settings.h"

namespace trimbench {

namespace {

using Json = nlohmann::ordered_json;

// One object per channel, with the voltage and loop current as plain numbers, not rounded text.
// The fuzz target aborts when either is not finite; nlohmann's dump would write such a number as
// null.
Json channels_json(const SharedBench& state, const BoardTraits& board) {
  Json channels = Json::array();
  for (int n = 0; n < board.channels; ++n) {
    const ChannelSettings settings = channel_settings(state, n);
    Json trimmers = Json::object();
    // The index doubles as the Trimmer value, so trimmer_positions has to be in the enum's order.
    // The name depends on the channel too, as in VR1-2 for channel 0.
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

// Tries all eight bits of each relay port, not just the lines that the jig has a path for, so a
// closed line that leads nowhere is listed too.
Json closed_relays_json(const SharedBench& state, const JigWiring& jig) {
  Json lines = Json::array();
  for (const std::uint16_t port : jig.relay_ports) {
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
      const Line line{port, bit};
      if (!relay_closed(state, line)) {
        continue;
      }
      // Stays null when path_through finds no path for the line, which tells a script that closing
      // it connects nothing the jig knows.
      Json leads_to = nullptr;
      if (const RelayPath* path = path_through(jig, line)) {
        leads_to = {{"channel", path->channel}, {"state", calibration_state_name(path->state)}};
      }
      lines.push_back({{"port", port}, {"bit", bit}, {"leads_to", leads_to}});
    }
  }
  return lines;
}

// Unlike the relays, only lines in the jig's own table are looked at, so each entry can name its
// meter and channel. With no select line on, the array is empty.
Json selects_json(const SharedBench& state, const JigWiring& jig) {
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

// The connections are listed whatever the status is, so a script can see why there is no reading.
// The reading, unit and text keys exist only when the status is reading, so the status has to be
// checked first.
Json meter_json(const SharedBench& state, Meter meter) {
  const MeterReading reading = read_meter(state, meter);
  Json connected = Json::array();
  // The array has a fixed size and only its first connection_count entries count, so the loop must
  // not run over the whole of it.
  for (std::size_t i = 0; i < reading.connection_count; ++i) {
    const Connection& connection = reading.connections[i];
    connected.push_back(
        {{"channel", connection.channel}, {"state", calibration_state_name(connection.state)}});
  }
  Json json = {{"status", status_name(reading.status)}, {"connected", connected}};
  if (reading.status == MeterStatus::reading) {
    json["reading"] = reading.reading;
    json["unit"] = unit_name(unit_of(meter));
    json["text"] = reading_text(reading.reading) + " " + std::string(unit_name(unit_of(meter)));
  }
  return json;
}

// What the program's last loopback test found: each failing line and which way it failed.
Json loopback_json(const SharedBench& state) {
  // Both tables are indexed by an enum's value, so their order has to follow the enums, and a new
  // enumerator needs its name added here.
  constexpr std::string_view stages[] = {"none", "running", "done"};
  constexpr std::string_view failures[] = {"stuck1", "stuck0", "both"};
  const LoopbackVerdict verdict = loopback_verdict(state);
  Json failed = Json::array();
  for (std::size_t i = 0; i < verdict.failed_count; ++i) {
    const FailedLine& line = verdict.failed[i];
    // The same naming as for the faults in digital_json, so a script can match a failed line with
    // the fault set on it.
    failed.push_back({{"line", fault_setting_name(line.input, line.bit)},
                      {"failure", failures[static_cast<std::size_t>(line.failure)]}});
  }
  // The remainder keeps the index within the three names whatever number the stage holds: 3 would
  // come out as "none".
  return {{"stage", stages[static_cast<std::size_t>(verdict.stage) % std::size(stages)]},
          {"lines_failed", failed}};
}

// Output i and input i are taken together, both from the board's traits. An output's value is its
// latch, an input's is what read_input gives for that port.
Json digital_json(const SharedBench& state, const BoardTraits& board) {
  Json outputs = Json::array();
  Json inputs = Json::array();
  for (int i = 0; i < 2; ++i) {
    const std::uint16_t out_port = board.digital_outputs[static_cast<std::size_t>(i)];
    const std::uint16_t in_port = board.digital_inputs[static_cast<std::size_t>(i)];
    outputs.push_back({{"port", out_port}, {"value", load(state.latches[out_port])}});
    Json faults = Json::object();
    for (int bit = 0; bit < 8; ++bit) {
      const LineFault fault = line_fault(state, board, i, bit);
      // Only faulty lines are listed, so an empty object means that all eight lines of the port
      // are sound.
      if (fault != LineFault::sound) {
        faults[fault_setting_name(i, bit)] = fault_name(fault);
      }
    }
    inputs.push_back(
        {{"port", in_port}, {"value", read_input(state, in_port)}, {"faults", faults}});
  }
  return {{"outputs", outputs}, {"inputs", inputs}, {"loopback_test", loopback_json(state)}};
}

// The writes lie in a ring, where write n sits in slot n % recent_write_count and the counter
// itself never wraps to the ring's size. With a ring of 8 and 11 writes, first is 3 and the slots
// read are 3 to 7, then 0 to 2, which is oldest first.
Json last_writes_json(const SharedBench& state) {
  Json writes = Json::array();
  // Loaded once, so the start and the end of the loop come from the same count.
  const std::uint64_t count = load(state.writes);
  // The count is unsigned, so subtracting before the ring has filled would wrap to a huge number;
  // until then the list starts at write 0.
  const std::uint64_t first = count > recent_write_count ? count - recent_write_count : 0;
  for (std::uint64_t n = first; n < count; ++n) {
    const PortWrite write = load(state.recent_writes[n % recent_write_count]);
    writes.push_back({{"port", write.port}, {"value", write.value}});
  }
  return writes;
}

// Null stands for a state that needs no jumper position, as the current loop does.
Json jumper_json(std::optional<Jumper> jumper) {
  return jumper ? Json(jumper_name(*jumper)) : Json(nullptr);
}

// The trimmer's positions that read the target, around the nearest one.
Json band_json(const StateStatus& status) {
  // Both ends belong to the band, so a band of one position gives the same number twice.
  return status.reachable ? Json::array({status.target_first, status.target_last}) : Json(nullptr);
}

// Gives null when nothing is asked, and otherwise one of two shapes. With a target, fine_steps and
// band tell how to reach it; without one, possible_readings lists what the code should read. The
// optional results keep null, for not judged, apart from false or 0.
Json program_asks_json(const SharedBench& state) {
  const std::optional<ProgramAsks> asks = program_asks(state);
  if (!asks) {
    return nullptr;
  }
  const CalibrationPoint& point = calibration_point(asks->state);
  Json json = {{"channel", asks->channel},
               {"state", calibration_state_name(asks->state)},
               {"trimmer", trimmer_name(asks->channel, point.trimmer)},
               {"meter", meter_name(asks->meter)},
               {"code", asks->code},
               {"target", asks->target ? Json(target_text(asks->state)) : Json(nullptr)},
               {"reading", reading_text(asks->state, asks->reading)},
               {"on_target", asks->on_target() ? Json(*asks->on_target()) : Json(nullptr)},
               {"off_by_digits", asks->distance() ? Json(*asks->distance()) : Json(nullptr)},
               {"jumper", jumper_name(asks->jumper)},
               {"jumper_needed", jumper_json(point.jumper)},
               {"jumper_fits", asks->jumper_fits},
               {"reference", asks->reference}};
  if (asks->target) {
    // No turn reaches the target with the other jumper, or beyond the travel.
    const StateStatus status = state_status(state, asks->channel, asks->state);
    // Null also when the jumper does not fit, while the band below depends on the travel alone. A
    // script can thus get a band without any steps to it.
    json["fine_steps"] =
        asks->jumper_fits && status.reachable ? Json(status.fine_steps) : Json(nullptr);
    json["band"] = band_json(status);
    return json;
  }
  Json possible = Json::array();
  // One entry for each reference that the reading could be on: code 2048 on the M-539's unipolar
  // output gives 2.5000 V on 5 V and 5.0000 V on 10 V.
  const PossibleReadings readings = possible_readings(state.header.board, asks->state, asks->code);
  for (std::size_t i = 0; i < readings.count; ++i) {
    const PossibleReading& reading = readings.readings[i];
    possible.push_back(
        {{"reference", reading.reference != 0 ? Json(reading.reference) : Json(nullptr)},
         {"reading", reading_text(asks->state, reading.reading)}});
  }
  // Set to null so that both shapes have these keys; possible_readings is the one key that only
  // this shape has.
  json["fine_steps"] = nullptr;
  json["band"] = nullptr;
  json["possible_readings"] = possible;
  return json;
}

// Covers every channel and calibration state, whether or not the program has routed it. Here
// fine_steps is given even when the target is beyond the travel and without a look at the jumper,
// so it has to be read together with reachable.
Json status_json(const SharedBench& state, const BoardTraits& board) {
  Json states = Json::array();
  for (int channel = 0; channel < board.channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      const StateStatus status = state_status(state, channel, calibration);
      states.push_back({{"channel", channel},
                        {"state", calibration_state_name(calibration)},
                        {"trimmer", trimmer_name(channel, calibration_point(calibration).trimmer)},
                        {"target", target_text(calibration)},
                        {"reading", reading_text(calibration, status.reading)},
                        {"on_target", status.on_target()},
                        {"fine_steps", status.fine_steps},
                        {"reachable", status.reachable},
                        {"band", band_json(status)}});
    }
  }
  return states;
}

// The time a reading was seen, as UTC: "2026-12-24T21:07:45.123Z", or null for none.
Json time_json(const std::optional<std::uint64_t>& at) {
  // Null comes about in two ways: no time was kept, or utc_text has no text for it.
  const std::optional<std::string> text = at ? utc_text(*at) : std::nullopt;
  return text ? Json(*text) : Json(nullptr);
}

// On a real board, with the meter that took it in place of a trimmer's position.
Json seen_json(CalibrationState calibration, const std::optional<SeenReading>& seen, bool real) {
  // A missing reading is null as a whole, while a reading without a time keeps its object and has
  // null only under "at".
  if (!seen) {
    return nullptr;
  }
  if (real) {
    return {{"reading", reading_text(calibration, seen->reading)},
            {"at", time_json(seen->at)},
            {"meter", seen->meter}};
  }
  return {{"reading", reading_text(calibration, seen->reading)},
          {"trimmer_position", seen->trimmer_position},
          {"at", time_json(seen->at)},
          {"restamped", seen->restamped}};
}

// Every state with a reading of its own, as the report shows them.
Json record_json(const SharedBench& state, const BoardTraits& board) {
  const bool real = load(state.header.kind) == BenchKind::real_board;
  Json states = Json::array();
  for (int channel = 0; channel < board.channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      const StateHistory history = state_history(state, channel, calibration);
      // One of the two readings is enough for an entry, and the other is then null. On a bench
      // with no readings yet the array is empty.
      if (!history.as_found && !history.as_left) {
        continue;
      }
      states.push_back({{"channel", channel},
                        {"state", calibration_state_name(calibration)},
                        {"trimmer", trimmer_name(channel, calibration_point(calibration).trimmer)},
                        {"target", target_text(calibration)},
                        {"as_found", seen_json(calibration, history.as_found, real)},
                        {"as_left", seen_json(calibration, history.as_left, real)}});
    }
  }
  return states;
}

// What a real board's file holds: the program's writes and the record of the real meters.
Json real_board_json(const SharedBench& state, const std::optional<BenchHolder>& holder) {
  // Leaves out the reference, jumpers, trimmers, voltages, meters, digital inputs and status,
  // which a simulated bench's dump has. A key added to bench_json does not appear here by itself.
  const BoardTraits& board = traits_of(state.header.board);
  const JigWiring& jig = jig_of(board.board);
  Json json;
  json["board"] = board.key;
  json["kind"] = "real_board";
  json["version"] = bench_version;
  json["held_by"] =
      holder ? Json{{"program", holder->program}, {"pid", holder->pid}} : Json(nullptr);
  Json channels = Json::array();
  for (int n = 0; n < board.channels; ++n) {
    // Takes the code straight from the channel's state, as the other settings are not shown for a
    // real board.
    channels.push_back(
        {{"channel", n}, {"code", load(state.channels[static_cast<std::size_t>(n)].code)}});
  }
  json["channels"] = channels;
  json["closed_relay_lines"] = closed_relays_json(state, jig);
  json["meter_select_lines_on"] = selects_json(state, jig);
  Json outputs = Json::array();
  for (const std::uint16_t port : board.digital_outputs) {
    outputs.push_back({{"port", port}, {"value", load(state.latches[port])}});
  }
  json["digital_outputs"] = outputs;
  json["last_writes"] = last_writes_json(state);
  const std::optional<ProgramAsks> asks = program_asks(state);
  // A shorter form than program_asks_json gives: no reading, distance, jumper or steps. The key is
  // present even when nothing is asked, with null as its value.
  json["program_asks"] =
      asks ? Json{{"channel", asks->channel},
                  {"state", calibration_state_name(asks->state)},
                  {"trimmer", trimmer_name(asks->channel, calibration_point(asks->state).trimmer)},
                  {"meter", meter_name(asks->meter)},
                  {"code", asks->code},
                  {"target", asks->target ? Json(target_text(asks->state)) : Json(nullptr)}}
           : Json(nullptr);
  json["record"] = record_json(state, board);
  return json;
}

}  // namespace

// The kind is settled before any other section is built, so a real board's state never reaches the
// helpers for the model's outputs, meters and trimmer distances.
Json bench_json(const SharedBench& state, const std::optional<BenchHolder>& holder) {
  if (load(state.header.kind) == BenchKind::real_board) {
    return real_board_json(state, holder);
  }
  const BoardTraits& board = traits_of(state.header.board);
  const JigWiring& jig = jig_of(board.board);
  Json json;
  json["board"] = board.key;
  json["kind"] = "simulated";
  json["version"] = bench_version;
  json["held_by"] =
      holder ? Json{{"program", holder->program}, {"pid", holder->pid}} : Json(nullptr);
  json["reference"] = reference_of(state);
  json["channels"] = channels_json(state, board);
  json["closed_relay_lines"] = closed_relays_json(state, jig);
  json["meter_select_lines_on"] = selects_json(state, jig);
  // Both meters are present even when nothing is connected to them; their status tells which one
  // has a reading.
  json["meters"] = {{"dvm", meter_json(state, Meter::dvm)}, {"dam", meter_json(state, Meter::dam)}};
  json["digital_io"] = digital_json(state, board);
  json["last_writes"] = last_writes_json(state);
  json["program_asks"] = program_asks_json(state);
  json["status"] = status_json(state, board);
  json["record"] = record_json(state, board);
  return json;
}

}  // namespace trimbench
