#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

#include "bench/bench_file.h"
#include "benchview/bench_settings.h"
#include "benchview/records_command.h"
#include "benchview/view_meters.h"
#include "ports/port_map.h"

namespace trimbench {

// What benchview is asked to do: read the records, or with none of --save, --reset, --set,
// --dump and --report, show the bench live, with the meters it reads.
struct BenchviewRequest {
  Board board = Board::m517;
  BenchKind kind = BenchKind::simulated;  // --real: the real board's file
  MeterChoice meters;
  bool save = false;
  bool reset = false;
  std::vector<Setting> settings;  // all read before any is applied
  bool dump = false;
  bool report = false;
  RecordsSettings records;
  RecordLocation records_location;
  std::optional<RecordsQuery> query;  // instead of the bench

  bool scripted() const { return save || reset || !settings.empty() || dump || report; }
  // --save, --dump and --report alone only look, and write nothing.
  BenchUse bench_use() const {
    return reset || !settings.empty() || !scripted() ? BenchUse::view : BenchUse::look;
  }
  BenchName bench() const { return {board, kind}; }
};

// Reads the command line, whose first word is the program's name, with TRIMBENCH_RECORDS's value
// where it is set. On --help or --version prints it to out and gives none with status 0, or 1
// when out cannot be written; on a bad option, name or value prints one line to errors and
// gives none with status 2.
struct ParsedCommand {
  std::optional<BenchviewRequest> request;
  int status = 0;
};
ParsedCommand parse_benchview_command(std::span<const char* const> arguments, std::ostream& out,
                                      std::ostream& errors, const char* records_setting = nullptr);

// --save, then --reset, then each --set in order, then --dump or --report, on the open bench.
// Returns the exit status: 0; with --report 1 when a state of the board is off its target (on a
// real board, when a state has no reading as left on target); 1 when what was asked for could
// not be written or saved.
int run_bench_script(const BenchviewRequest& request, BenchFile& bench, std::ostream& out,
                     std::ostream& errors);

}  // namespace trimbench
