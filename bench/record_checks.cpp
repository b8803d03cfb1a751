#include "record_checks.h"

#include <unistd.h>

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
  BenchHeader header{};
  for (std::size_t i = 0; i < header.magic.size(); ++i) {
    header.magic[i] = load(state.header.magic[i]);
  }
  header.version = load(state.header.version);
  header.size = load(state.header.size);
  header.board = load(state.header.board);
  return header;
}

std::string trimmer_text(int channel, std::size_t trimmer) {
  return trimmer_name(channel, static_cast<Trimmer>(trimmer));
}

}  // namespace

std::optional<std::string> unfit_file(int fd, off_t size, Board board, const std::string& path) {
  BenchHeader header{};
  const bool has_header =
      size >= static_cast<off_t>(sizeof header) &&
      ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  if (has_header && header.magic == bench_magic && header.version > bench_version) {
    refuse(newer_version_refusal(path, header.version));
  }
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
  return unfit_header(header, board);
}

std::optional<std::string> unfit_header(const BenchHeader& header, Board board) {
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
  if (header.board != board) {
    const auto byte = static_cast<unsigned>(header.board);
    return header.board == Board::m517 || header.board == Board::m539
               ? "was the " + std::string(traits_of(header.board).name) + "'s bench"
               : "held board byte " + std::to_string(byte) + ", of no board";
  }
  return std::nullopt;
}

std::optional<std::string> unfit_record(const SharedBench& state, Board board) {
  if (auto unfit = unfit_header(shared_header(state), board)) {
    return unfit;
  }
  const unsigned reference = load(state.reference_volts);
  if (reference != reference_low_volts && reference != reference_high_volts) {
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
      if (!std::isfinite(error) || std::abs(error) > largest_component_error) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(error));
        return "held " + trimmer_text(n, t) + "'s component error at " + text;
      }
    }
  }
  if (const auto stage = static_cast<unsigned>(load(state.loopback).stage);
      stage >= loopback_stage_count) {
    return "held a loopback test at stage " + std::to_string(stage);
  }
  return unfit_history(state, wall_clock_milliseconds());
}

}  // namespace trimbench
