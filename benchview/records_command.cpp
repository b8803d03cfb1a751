/*
 * Takes benchview's options for the records from the command line to the store.
 * add_records_options binds the options to plain strings before the parse; take_records_arguments
 * checks those strings after it and turns them into settings and at most one query;
 * records_location picks the store. From there run_records_query reads the store and prints, while
 * save_bench_record writes the bench's readings into it as a session. A bad option ends in a
 * thrown StartRefusal, a store that fails later in one line on the error stream and an exit
 * status.
 */
#include "benchview/records_command.h"

#include <pwd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/board_model.h"
#include "bench/board_record.h"
#include "benchview/write_text.h"
#include "certificate/certificate.h"
#include "launch/exit_status.h"
#include "recording/record_follower.h"
#include "recording/session_recording.h"
#include "records/records_error.h"
#include "records/session_export.h"
#include "text/failure.h"
#include "text/help_table.h"

namespace trimbench {

namespace {

// How long --save waits for its store: long enough for another bench's writes.
constexpr auto save_wait = std::chrono::seconds(30);

// The index into this array is also the index into due, uncertainty and the settings' meters,
// where the DVM comes before the DAM, so the keys must keep this order.
constexpr std::array<std::string_view, 2> meter_keys{"dvm", "dam"};

// Kept by hand beside add_records_options: an option or limit changed there has to be changed here
// too.
constexpr HelpRow records_options[] = {
    {"--records PLACE",
     "where the records lie: an SQLite file, or a PostgreSQL database named by a libpq "
     "connection string (postgresql://HOST/DATABASE, or host=HOST dbname=DATABASE) that many "
     "benches share; instead of $TRIMBENCH_RECORDS, else "
     "$XDG_DATA_HOME/trimbench/records.sqlite"},
    {"--serial SERIAL",
     "the serial number of the board on the bench: the live view records a session of it from "
     "the start, as S does; at most 64 characters"},
    {"--operator NAME", "who calibrates; the login name when not given"},
    {"--tolerance DIGITS",
     "a reading within this many of the target's last digit either way is in tolerance, 0 to "
     "1000; 0, the default, asks for the target itself"},
    {"--dvm-due DATE",
     "when the DVM's own calibration falls due, as YYYY-MM-DD; --dam-due DATE the DAM's"},
    {"--dvm-uncertainty VALUE",
     "the DVM's uncertainty as its calibration certificate gives it, such as \"0.0035 % + 5 "
     "uV\"; --dam-uncertainty VALUE the DAM's"},
    {"--save",
     "store the bench's record as it stands as a session of --serial, ended now, before any "
     "--reset or --set"},
    {"--history [SERIAL]",
     "print the sessions recorded, newest first, or those of one serial number, and end"},
    {"--export SESSION", "print the whole session for scripts and end"},
    {"--format json|csv", "with --export: JSON, the default, or one CSV table"},
    {"--certificate SESSION",
     "write the session's calibration certificate as a PDF to the file of -o FILE"},
};

// Never returns, so callers can use a value right after its check without an else. The line names
// the option but not the program, which is put in front where the refusal is printed.
[[noreturn]] void refuse(const std::string& line) {
  throw StartRefusal(line);
}

// Tells an option given with empty text from one left out, which the bound string alone cannot:
// --serial "" must be refused, while no --serial is fine. CLI11 throws on a name that was not
// added to the app.
bool given(const CLI::App& app, const char* option) {
  return app.count(option) > 0;
}

// Takes the whole text or nothing: "12" gives 12, "12x" stops before its end and is refused, "x1"
// and a number too large for SessionId come back as errors, and 0 fails the last test because
// session numbers start at 1.
SessionId session_number(const std::string& option, const std::string& text) {
  SessionId number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) {
    refuse(option + ": " + printable_line(text) + " is not a session's number");
  }
  return number;
}

// The limit counts characters and is inclusive: with a limit of 64, a serial number of 65 is
// refused. The reason comes from text_refusal; only the option's name is added here.
void check_text(const std::string& option, std::string_view what, const std::string& text,
                std::size_t most) {
  if (const std::optional<std::string> refusal = text_refusal(what, text, most)) {
    refuse(option + ": " + *refusal);
  }
}

}  // namespace

// Only binds and relates the options; the strings are filled when the app parses, so arguments and
// save must live until then. Rules given by name look the option up at once, so --reset, --set,
// --dump and --report must be in the app before this is called.
void add_records_options(CLI::App& app, RecordsArguments& arguments, bool& save) {
  app.add_option("--records", arguments.place);
  app.add_option("--serial", arguments.serial);
  app.add_option("--operator", arguments.operator_name);
  app.add_option("--tolerance", arguments.tolerance);
  for (std::size_t m = 0; m < meter_keys.size(); ++m) {
    const std::string key(meter_keys[m]);
    app.add_option("--" + key + "-due", arguments.due[m]);
    app.add_option("--" + key + "-uncertainty", arguments.uncertainty[m]);
  }
  CLI::Option* save_option = app.add_flag("--save", save);
  // With no value after it, --history leaves its string empty, which take_records_arguments reads
  // as the history of every board.
  CLI::Option* history = app.add_option("--history", arguments.history)->expected(0, 1);
  CLI::Option* export_session = app.add_option("--export", arguments.export_session);
  app.add_option("--format", arguments.format)
      ->check(CLI::IsMember({"json", "csv"}))
      ->needs(export_session);
  CLI::Option* certificate = app.add_option("--certificate", arguments.certificate);
  app.add_option("-o", arguments.output)->needs(certificate);
  // Together with the line above, this ties the two both ways: neither --certificate nor -o is
  // accepted alone. It has to follow the adding of -o, which it finds by name.
  certificate->needs("-o");
  // --save is not in the list but is shut out all the same: it needs --serial, which each query
  // excludes. --records stays allowed, since a query has to find its store too.
  for (CLI::Option* query : {history, export_session, certificate}) {
    for (const char* other :
         {"--reset", "--set", "--dump", "--report", "--serial", "--operator", "--tolerance"}) {
      query->excludes(other);
    }
  }
  // CLI11 makes an exclusion count both ways, so these three cover each pair of queries and at
  // most one can be given.
  history->excludes(export_session)->excludes(certificate);
  export_session->excludes(certificate);
  save_option->needs("--serial");
}

// Call it after the app has parsed. The options are checked in the order below and the first bad
// one throws, so a command line with two mistakes is told only of one. A query left empty means
// that none was asked for.
TakenRecords take_records_arguments(const CLI::App& app, const RecordsArguments& arguments) {
  TakenRecords taken;
  RecordsSettings& settings = taken.settings;
  if (given(app, "--records")) {
    settings.place = arguments.place;
  }
  if (given(app, "--serial")) {
    // Emptiness is refused here because check_text lets empty text pass, as the uncertainties
    // below rely on.
    if (arguments.serial.empty()) {
      refuse("--serial: the serial number is empty");
    }
    check_text("--serial", "the serial number", arguments.serial, most_serial_characters);
    settings.serial = arguments.serial;
  }
  if (given(app, "--operator")) {
    check_text("--operator", "the operator's name", arguments.operator_name, most_name_characters);
    settings.operator_name = arguments.operator_name;
  }
  if (given(app, "--tolerance")) {
    const std::string& text = arguments.tolerance;
    int digits = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), digits);
    // "2x" fails for its unread rest, "-1" parses but is below 0, and "1001" is above the limit; 0
    // and the limit itself are accepted.
    if (error != std::errc() || end != text.data() + text.size() || digits < 0 ||
        digits > DecisionRule::most_last_digits) {
      refuse("--tolerance: " + printable_line(text) + " is not a count of digits from 0 to " +
             std::to_string(DecisionRule::most_last_digits));
    }
    settings.rule.last_digits = digits;
  }
  for (std::size_t m = 0; m < meter_keys.size(); ++m) {
    const std::string key(meter_keys[m]);
    if (given(app, ("--" + key + "-due").c_str())) {
      settings.meters[m].due = parse_date(arguments.due[m]);
      // parse_date also gives nothing for a day the calendar lacks, such as 2026-02-30.
      if (!settings.meters[m].due) {
        refuse("--" + key + "-due: " + printable_line(arguments.due[m]) +
               " is not a date as YYYY-MM-DD");
      }
    }
    // Runs even when the option was not given: the text is then empty, passes the check and is
    // kept as an empty uncertainty.
    check_text("--" + key + "-uncertainty", "the meter's uncertainty", arguments.uncertainty[m],
               most_name_characters);
    settings.meters[m].uncertainty = arguments.uncertainty[m];
  }
  if (given(app, "--history")) {
    taken.query = RecordsQuery{};
    if (!arguments.history.empty()) {
      check_text("--history", "the serial number", arguments.history, most_serial_characters);
      taken.query->serial = arguments.history;
    }
  } else if (given(app, "--export")) {
    // The parse has already limited --format to json and csv, so whatever is not csv here is json,
    // given or by default.
    taken.query = RecordsQuery{RecordsQuery::Kind::export_session,
                               std::nullopt,
                               session_number("--export", arguments.export_session),
                               arguments.format == "csv" ? ExportFormat::csv : ExportFormat::json,
                               {}};
  } else if (given(app, "--certificate")) {
    taken.query = RecordsQuery{RecordsQuery::Kind::certificate, std::nullopt,
                               session_number("--certificate", arguments.certificate),
                               ExportFormat::json, arguments.output};
  }
  return taken;
}

std::string records_help() {
  return help_table(records_options);
}

// The setting may be null, as std::getenv gives for a variable that is not set, and becomes an
// empty string before record_location sees it.
RecordLocation records_location(const RecordsSettings& settings, const char* setting) {
  if (settings.place) {
    return record_location(*settings.place);
  }
  return record_location(setting != nullptr ? setting : "");
}

// Tries three sources in turn. getlogin_r can fail where no login terminal is attached, so the
// password entry of the real user id comes next, and a user without an entry is named by number,
// as in "user 1000".
std::string login_name() {
  std::array<char, 256> name{};
  if (::getlogin_r(name.data(), name.size()) == 0 && name[0] != '\0') {
    return name.data();
  }
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // A result of 0 with found still null means there is no such user, so both are tested. pw_name
  // points into buffer; the returned string is a copy made before buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return found->pw_name;
  }
  return "user " + std::to_string(::getuid());
}

std::string host_name() {
  std::array<char, 256> name{};
  // POSIX leaves open whether a name cut short is terminated, so the last byte is kept out of the
  // call and stays zero.
  if (::gethostname(name.data(), name.size() - 1) != 0) {
    return "unknown";
  }
  return name.data();
}

// value_or evaluates its argument first, so the login name is looked up even when an operator is
// given.
RecordingPlan recording_plan(const RecordsSettings& settings, const std::string& serial) {
  return {serial, settings.operator_name.value_or(login_name()), host_name(), settings.rule,
          settings.meters};
}

// The store is opened first, so one that cannot be opened fails every kind of query alike. Only
// RecordsError becomes a line and a status; other exceptions pass to the caller.
int run_records_query(const RecordsQuery& query, const RecordLocation& location, std::ostream& out,
                      std::ostream& errors) {
  try {
    RecordStore store = RecordStore::open(location);
    if (query.kind == RecordsQuery::Kind::history) {
      const std::vector<SessionSummary> sessions =
          query.serial ? store.history(*query.serial) : store.history();
      return write_text(history_table(sessions), "history", out, errors) ? exit_status::normal_end
                                                                         : exit_status::fatal_error;
    }
    const std::optional<SessionRecord> session = store.session(query.session);
    if (!session) {
      errors << "benchview: " << store.name() << " holds no session " << query.session << "\n";
      return exit_status::fatal_error;
    }
    if (query.kind == RecordsQuery::Kind::certificate) {
      // The PDF goes to the query's file, so nothing is written to out.
      write_certificate(*session, query.output);
      return exit_status::normal_end;
    }
    return write_text(
               query.format == ExportFormat::csv ? session_csv(*session) : session_json(*session),
               "session", out, errors)
               ? exit_status::normal_end
               : exit_status::fatal_error;
  } catch (const RecordsError& error) {
    errors << "benchview: " << error.what() << "\n";
    return exit_status::fatal_error;
  }
}

// settings.serial must be set, as it is dereferenced unchecked; on the command line --save needs
// --serial. The steps depend on their order: the readings are handed over, then the session is
// ended, then the outcome is awaited and judged.
int save_bench_record(const SharedBench& state, const RecordsSettings& settings,
                      const RecordLocation& location, std::ostream& out, std::ostream& errors) {
  // One look at the clock serves as the session's end and as the upper bound of its start. With a
  // first reading at 5000 and now at 4000 the session starts at 4000; with no reading at all it
  // starts and ends now.
  const auto now = static_cast<Milliseconds>(wall_clock_milliseconds());
  // A clock set back since the first reading starts the session now.
  const Milliseconds started =
      std::min(now, static_cast<Milliseconds>(
                        first_reading_time(state).value_or(static_cast<std::uint64_t>(now))));
  SessionRecording recording([&location] { return RecordStore::open(location); },
                             state.header.board, recording_plan(settings, *settings.serial),
                             started, simulated_meters());
  RecordFollower().follow(state, recording, static_cast<std::uint64_t>(now));
  recording.end(now);
  // A fault ends the wait as well, so a broken store is told at once and not after 30 seconds. The
  // wait may also just run out, so the status read next decides.
  recording.wait_for(
      [](const RecordingStatus& status) { return status.ended || status.fault.has_value(); },
      SessionRecording::Clock::now() + save_wait);
  const RecordingStatus status = recording.status();
  if (!status.ended) {
    // A session number without an end means the store took only part, and the line then names that
    // session. Without a fault to quote, the wait ran out and the store is said not to have
    // answered.
    errors << "benchview: the record is not saved"
           << (status.session
                   ? " whole (session " + std::to_string(*status.session) + " holds part of it)"
                   : "")
           << ": " << status.fault.value_or("the store did not answer") << "\n";
    return exit_status::fatal_error;
  }
  // Due dates are compared with the session's start, when the readings began, not with the time of
  // saving.
  const std::optional<std::string> passed = passed_due_dates(recording.plan(), started);
  return write_text("session " + std::to_string(*status.session) + ": " +
                        std::string(traits_of(state.header.board).name) + " " +
                        printable_line(*settings.serial) + ", " +
                        std::to_string(status.readings_kept) + " readings" +
                        (passed ? "; " + *passed : "") + "\n",
                    "session's number", out, errors)
             ? exit_status::normal_end
             : exit_status::fatal_error;
}

}  // namespace trimbench
