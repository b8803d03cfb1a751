#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>

#include "bench/shared_bench.h"
#include "recording/session_plan.h"
#include "records/record_store.h"

namespace CLI {
class App;
}

namespace trimbench {

// What benchview is told of the records: where they lie, and what a session of the board
// records beside what the bench tells.
struct RecordsSettings {
  std::optional<std::string> place;  // --records; none: TRIMBENCH_RECORDS, else the default file
  std::optional<std::string> serial;
  std::optional<std::string> operator_name;  // none: the login name
  DecisionRule rule;
  std::array<MeterCalibration, 2> meters;  // the DVM's, then the DAM's
};

enum class ExportFormat { json, csv };

// What benchview is asked to read of the records instead of showing the bench.
struct RecordsQuery {
  enum class Kind { history, export_session, certificate };
  Kind kind = Kind::history;
  std::optional<std::string> serial;  // the history's
  SessionId session = 0;
  ExportFormat format = ExportFormat::json;
  std::string output;  // the certificate's file
};

// The records' options as the command line gives them, before they are checked.
struct RecordsArguments {
  std::string place;
  std::string serial;
  std::string operator_name;
  std::string tolerance;
  std::array<std::string, 2> due;
  std::array<std::string, 2> uncertainty;
  std::string history;
  std::string export_session;
  std::string format;
  std::string certificate;
  std::string output;
};

// Adds the records' options; gives the option of --save, which the other modes exclude.
void add_records_options(CLI::App& app, RecordsArguments& arguments, bool& save);

// Checks what was given; throws StartRefusal with the line that names the option.
struct TakenRecords {
  RecordsSettings settings;
  std::optional<RecordsQuery> query;
};
TakenRecords take_records_arguments(const CLI::App& app, const RecordsArguments& arguments);

// The records' options as --help lists them.
std::string records_help();

// Where the records lie: --records, else TRIMBENCH_RECORDS, else the default file.
RecordLocation records_location(const RecordsSettings& settings, const char* setting);

// The login name of whoever runs benchview, and the bench PC's host name.
std::string login_name();
std::string host_name();

// The plan of a session of the serial number given, the operator by default the login name.
RecordingPlan recording_plan(const RecordsSettings& settings, const std::string& serial);

// --history, --export or --certificate: the exit status, 0 when done, 1 when the store or the
// output failed, told in one line.
int run_records_query(const RecordsQuery& query, const RecordLocation& location, std::ostream& out,
                      std::ostream& errors);

// --save: the bench's record as it stands, as one session ended now. Tells the session's number
// on out; the exit status, 0 when it is in the store, 1 when it is not.
int save_bench_record(const SharedBench& state, const RecordsSettings& settings,
                      const RecordLocation& location, std::ostream& out, std::ostream& errors);

}  // namespace trimbench
