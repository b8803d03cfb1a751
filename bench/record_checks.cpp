/*
 * Judges whether a bench file or a mapped bench record can be used as it stands, and if not gives
 * the reason as the tail of a sentence, such as "was torn". The check has two stages that share
 * unfit_header(): unfit_file() reads the header through a descriptor, and unfit_record() goes on
 * to the contents of a SharedBench. An empty result means that no objection was found; the first
 * one found ends the check. A newer version found by unfit_file() goes to refuse() instead.
 */
#include "record_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/board_model.h"
#include "bench/board_record.h"
#include "bench_refusal.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

std::string newer_version_refusal(const std::string& path, std::uint32_t version) {
  return "bench file " + printable(path) + " is of a newer version (" + std::to_string(version) +
         ") than this program's (" + std::to_string(bench_version) + ")";
}

// The header as it stands in a mapping that another process may be writing.
BenchHeader shared_header(const SharedBench& state) {
  // Takes just the fields that unfit_header() compares; the holder and made_at stay zero in the
  // copy.
  BenchHeader header{};
  for (std::size_t i = 0; i < header.magic.size(); ++i) {
    header.magic[i] = load(state.header.magic[i]);
  }
  header.version = load(state.header.version);
  header.size = load(state.header.size);
  header.board = load(state.header.board);
  header.kind = load(state.header.kind);
  return header;
}

std::string trimmer_text(int channel, std::size_t trimmer) {
  return trimmer_name(channel, static_cast<Trimmer>(trimmer));
}

}  // namespace

std::optional<std::string> unfit_file(int fd, off_t size, BenchName bench,
                                      const std::string& path) {
  BenchHeader header{};
  // A file shorter than a header, a failed read and a short read all count as no header, which
  // passes over both version checks. pread() leaves the descriptor's file position alone.
  const bool has_header =
      size >= static_cast<off_t>(sizeof header) &&
      ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  if (has_header && header.magic == bench_magic && header.version > bench_version) {
    refuse(newer_version_refusal(path, header.version));
  }
  // The version is told before the size, since a file of another version may differ in size for
  // that very reason.
  if (has_header && header.magic == bench_magic && header.version < bench_version) {
    return "was of an older version (" + std::to_string(header.version) + ")";
  }
  if (size != static_cast<off_t>(sizeof(SharedBench))) {
    return "was of the wrong size (" + std::to_string(size) + " bytes, not " +
           std::to_string(sizeof(SharedBench)) + ")";
  }
  if (!has_header) {
    return std::string("was torn");
  }
  return unfit_header(header, bench);
}

std::optional<std::string> unfit_header(const BenchHeader& header, BenchName bench) {
  if (header.magic != bench_magic) {
    return std::string("was not a bench");
  }
  if (header.version != bench_version) {
    return std::string(header.version > bench_version ? "was of a newer version ("
                                                      : "was of an older version (") +
           std::to_string(header.version) + ")";
  }
  if (header.size != sizeof(SharedBench)) {
    return "was torn (its header gives " + std::to_string(header.size) + " bytes)";
  }
  if (header.board != bench.board) {
    // The byte comes from the file and may be no enumerator, so traits_of() is called only for the
    // two known boards and another value is given as a number.
    const auto byte = static_cast<unsigned>(header.board);
    return header.board == Board::m517 || header.board == Board::m539
               ? "was the " + std::string(traits_of(header.board).name) + "'s bench"
               : "held board byte " + std::to_string(byte) + ", of no board";
  }
  if (header.kind != bench.kind) {
    const auto byte = static_cast<unsigned>(header.kind);
    return header.kind == BenchKind::simulated    ? std::string("was a simulated bench")
           : header.kind == BenchKind::real_board ? std::string("was a real board's")
                                                  : "held kind byte " + std::to_string(byte);
  }
  return std::nullopt;
}

namespace {

// A meter's name as a view wrote it: printable ASCII ended by a zero within the field, the rest
// zero; all zero where none took the reading.
bool fit_meter_name(const MeterNameField& name) {
  std::size_t end = 0;
  while (end < name.size() && load(name[end]) != '\0') {
    const char c = load(name[end]);
    // A byte above 127 fails whether char is signed or not: it is then either below the space or
    // above the tilde.
    if (c < ' ' || c > '~') {
      return false;
    }
    ++end;
  }
  for (std::size_t i = end; i < name.size(); ++i) {
    if (load(name[i]) != '\0') {
      return false;
    }
  }
  // Without a zero in the field, end has reached 64, so a name of 64 printable characters fails,
  // while one of 63 and a zero passes.
  return end < name.size();
}

// A real board's file holds no model: nothing of one may be set.
std::optional<std::string> unfit_real_board(const SharedBench& state) {
  if (const unsigned reference = load(state.reference_volts); reference != 0) {
    return "held a reference of " + std::to_string(reference) +
           " V, which no real board's file holds";
  }
  for (int n = 0; n < most_channels; ++n) {
    const BenchChannel& channel = state.channels[static_cast<std::size_t>(n)];
    // Unipolar counts as no jumper set. A NaN error is unequal to 0 and so counts as a model,
    // while -0.0 equals 0 and does not.
    const bool modelled =
        load(channel.jumper) != Jumper::unipolar ||
        std::any_of(channel.trimmer_positions.begin(), channel.trimmer_positions.end(),
                    [](const std::int32_t& position) { return load(position) != 0; }) ||
        std::any_of(channel.component_errors.begin(), channel.component_errors.end(),
                    [](const float& error) { return load(error) != 0; });
    if (modelled) {
      return "held a model of channel " + std::to_string(n) + ", which no real board's file holds";
    }
  }
  for (const InputFault& fault : state.input_faults) {
    const InputFault now = load(fault);
    if (now.stuck_low != 0 || now.stuck_high != 0) {
      return std::string("held a stuck input line, which no real board's file holds");
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unfit_record(const SharedBench& state, BenchName bench) {
  if (auto unfit = unfit_header(shared_header(state), bench)) {
    return unfit;
  }
  // Only the model fields differ by kind; the ranges below are checked for both, and a real
  // board's zeros pass them.
  if (bench.kind == BenchKind::real_board) {
    if (auto unfit = unfit_real_board(state)) {
      return unfit;
    }
  } else if (const unsigned reference = load(state.reference_volts);
             reference != reference_low_volts && reference != reference_high_volts) {
    return "held a reference of " + std::to_string(reference) + " V";
  }
  for (int n = 0; n < most_channels; ++n) {
    const BenchChannel& channel = state.channels[static_cast<std::size_t>(n)];
    const std::string name = "channel " + std::to_string(n) + "'s ";
    if (const unsigned code = load(channel.code); code > 4095) {
      return "held " + name + "code " + std::to_string(code);
    }
    if (const auto jumper = static_cast<unsigned>(load(channel.jumper)); jumper >= jumper_count) {
      return "held " + name + "jumper at " + std::to_string(jumper);
    }
    for (std::size_t t = 0; t < trimmers_per_channel; ++t) {
      const std::int32_t position = load(channel.trimmer_positions[t]);
      if (position < -trimmer_travel || position > trimmer_travel) {
        return "held " + trimmer_text(n, t) + " at " + std::to_string(position) + " fine steps";
      }
      const float error = load(channel.component_errors[t]);
      // NaN compares false with everything, so the limit alone would let it through; isfinite()
      // has to catch it.
      if (!std::isfinite(error) || std::abs(error) > largest_component_error) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(error));
        return "held " + trimmer_text(n, t) + "'s component error at " + text;
      }
    }
    for (const StateRecord& record : state.record[static_cast<std::size_t>(n)]) {
      const bool named = bench.kind == BenchKind::real_board;
      for (const MeterNameField* meter : {&record.found_by, &record.left_by}) {
        // A simulated bench may hold no name. Its first byte is enough to test, since
        // fit_meter_name() has just shown that a field that starts with zero is zero to its end.
        if (!fit_meter_name(*meter) || (!named && load((*meter)[0]) != '\0')) {
          return "held " + name + "record with a meter's name of no meter";
        }
      }
    }
  }
  if (const auto stage = static_cast<unsigned>(load(state.loopback).stage);
      stage >= loopback_stage_count) {
    return "held a loopback test at stage " + std::to_string(stage);
  }
  // Comes last, so that the history is judged only in a record whose fields above are in range,
  // and against the clock as it stands now.
  return unfit_history(state, wall_clock_milliseconds());
}

}  // namespace trimbench
