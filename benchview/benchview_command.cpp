/*
 * Turns benchview's command line into one request and carries out the scripted requests on a bench
 * that the caller has opened. The parser fills a request through CLI11, then checks it in steps,
 * where later steps read what earlier ones have filled in: the records, the board, the settings,
 * the kind and at last the meters. The first step that refuses writes one line to errors and gives
 * no request, so no bench is touched by a bad command. The script runner then saves, sets back,
 * changes and prints, in that order, and its status is the program's. The help text is put
 * together here too, from tables that other units share with the live view.
 */
#include "benchview/benchview_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "bench/board_model.h"
#include "bench/board_record.h"
#include "bench/simulated_bench.h"
#include "benchview/bench_json.h"
#include "benchview/board_report.h"
#include "benchview/view_keys.h"
#include "benchview/write_text.h"
#include "launch/exit_status.h"
#include "launch/program_arguments.h"
#include "meters/meter_address.h"
#include "meters/meter_error.h"
#include "text/failure.h"
#include "text/help_table.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

constexpr std::string_view summary =
    "benchview shows the simulated bench of a board live, beside the program under test, or "
    "a real board and its meters; or it changes and prints the bench for a script.";

// Printed as it stands, not wrapped by help_paragraph as its neighbours are, so the line breaks
// are made by hand and each line has to fit in 79 columns, which the help's test checks.
constexpr std::string_view usage =
    "Usage: benchview --board m517|m539 [--real] [--dvm METER] [--dam METER]\n"
    "                 [RECORDING...]\n"
    "       benchview --board m517|m539 [--save RECORDING...] [--reset]\n"
    "                 [--set NAME=VALUE...] [--dump | --report]\n"
    "       benchview --board m517|m539 --real [--save RECORDING...] [--reset]\n"
    "                 [--dump | --report]\n"
    "       benchview [--records PLACE] --history [SERIAL]\n"
    "       benchview [--records PLACE] --export SESSION [--format json|csv]\n"
    "       benchview [--records PLACE] --certificate SESSION -o FILE\n"
    "       benchview [--help | --version]\n"
    "where RECORDING is --serial SERIAL and any of --operator, --tolerance,\n"
    "--dvm-due, --dam-due, --dvm-uncertainty, --dam-uncertainty and --records.\n";

// One paragraph without breaks, which help_paragraph wraps; a line break put in by hand would not
// match the wrapping.
constexpr std::string_view description =
    "Run in a terminal beside a program of the board, it shows every channel's code, jumper and "
    "outputs, the jig's relay and meter-select lines, both meters with the trend of their last "
    "minute, the digital I/O and the last port writes. Beside a calibration program it follows "
    "the channel and state that the jig routes, with the trimmer to turn and how far; its keys "
    "turn the trimmers, move the jumpers, set the reference and inject faults. Given the board's "
    "serial number, it records the calibration as a session that outlives the bench: every "
    "state's reading as found and as left, and the voltage sweep. With --save, --reset, --set, "
    "--dump or --report it saves, changes or prints the bench and ends; with --history, "
    "--export or --certificate it reads the records. With --real it follows a calibration "
    "program that drives a real board (TRIMBENCH_PORTS=hw) and reads the real meters that --dvm "
    "and --dam name, over SCPI: the panel then shows their readings, the way to turn, and ON "
    "TARGET once a reading has settled, and the record keeps the settled readings with each "
    "meter's identity; a real board's trimmers and jumpers are set by hand.";

// Nothing ties these rows to the options that parse_benchview_command adds, so a new or renamed
// option has to be changed in both places.
constexpr HelpRow options[] = {
    {"--board m517|m539", "the bench to use; needed but to read the records"},
    {"--reset",
     "set the board back as found: trimmers centred, jumpers unipolar, reference 5 V, no stuck "
     "lines and the record started afresh; what the programs wrote stays"},
    {"--set NAME=VALUE...", "change the bench, after --reset, each in turn: the names below"},
    {"--real",
     "the real board's file, which a program keeps while it drives the real board, in place of "
     "the simulated bench; with --reset, the record starts afresh"},
    {"--dvm METER",
     "the voltmeter that the live view reads: sim, the simulated bench's own (the default on "
     "it), or a SCPI meter as below; a real board has none unless given"},
    {"--dam METER",
     "the current meter, the same way; the same METER as --dvm is one meter that "
     "is switched to current whenever the jig routes the current loop"},
    {"--dump", "print the bench as JSON, last"},
    {"--report",
     "print the board's record as a table, last; exit status 0 when every state of the board "
     "is on target, 1 otherwise; not with --dump"},
    {"-h, --help", "print this help and end"},
    {"--version", "print the version and end"},
};

// Each input byte's port on every board, from the boards' own table.
std::string input_ports() {
  // Gives, for two inputs on two boards, "input1 is port 718 on the M-517 and 720 on the M-539;
  // input2 is port 719 on the M-517 and 721 on the M-539".
  std::string text;
  // The count of the first board's inputs indexes the inputs of the others below, so no board may
  // have fewer.
  for (std::size_t input = 0; input < board_traits.front().digital_inputs.size(); ++input) {
    text += std::string(input == 0 ? "" : "; ") + "input" + std::to_string(input + 1) + " is port";
    for (const BoardTraits& board : board_traits) {
      // The first board is known by its address, which takes " " where the others take " and ";
      // the loop must therefore go by reference, as a copy would never have that address.
      text += std::string(&board == &board_traits.front() ? " " : " and ") +
              std::to_string(board.digital_inputs[input]) + " on the " + std::string(board.name);
    }
  }
  return text;
}

std::string help_text() {
  // Kept in a local because the rows only view their text: a temporary string in the table would
  // be gone before help_table reads it.
  const std::string inputs =
      "ok, stuck0 or stuck1: bit B, 0 to 7, of digital input byte N, 1 or "
      "2, as the program reads them: " +
      input_ports();
  const HelpRow names[] = {
      {"VRn-t=STEPS",
       "channel n-1's trimmer t, where t is 1 for the bipolar zero, 2 for the unipolar full "
       "scale and 3 for the current loop: STEPS fine steps off centre, -5000 to 5000; 100 fine "
       "steps make a coarse one"},
      {"VRn-t+=STEPS, VRn-t-=STEPS",
       "the trimmer turned up or down by STEPS from where it stands, 0 to 10000, to the end of "
       "its travel at most"},
      {"chN.jumper=JUMPER",
       "unipolar or bipolar, for channel N's voltage output, N from 0 (channel 0's trimmers are "
       "VR1-1 to VR1-3); its current loop needs no jumper"},
      {"reference=VOLTS", "5 or 10, for the whole board"},
      {"inputN.bitB=LINE", inputs},
  };
  std::string text =
      help_paragraph(summary) + std::string(usage) + "\n" + help_paragraph(description);
  text += "\nOptions:\n" + help_table(options);
  text += "\nThe records:\n" + records_help();
  text += "\nKeys of the live view, letters in either case:\n" + help_table(view_key_help);
  text += "\n" +
          help_paragraph(
              "NAME=VALUE for --set, named as --dump names them; a number is digits "
              "with an optional sign before them:") +
          help_table(names);
  text += "\n" + help_paragraph(
                     "Names and values read alike in either case, as --board's: VR1-2 or vr1-2, "
                     "UNIPOLAR or unipolar.");
  text += "\n" + help_paragraph(
                     "--dump and --report alone only read: they write nothing, and refuse a "
                     "bench file that must be set back, which --reset sets back. No bench is "
                     "set back while a program has it.");
  text +=
      "\n" +
      help_paragraph("METER, as sigrok-cli's conn= names a meter, so that one text serves both:") +
      help_table(address_help) +
      "\nThe bench lies in $XDG_RUNTIME_DIR/trimbench, else /tmp/trimbench-UID; the\n"
      "records in $XDG_DATA_HOME/trimbench/records.sqlite, else in\n"
      "~/.local/share/trimbench/records.sqlite, unless --records or $TRIMBENCH_RECORDS\n"
      "names others.\n"
      "The manual: man benchview\n";
  // Added only where a built page is found. Its path is not wrapped, so this line may be wider
  // than the rest of the help.
  if (const std::optional<std::string> page = built_manual_page("benchview")) {
    text += "Before it is installed: man -l " + *page + "\n";
  }
  return text;
}

// No address counts as not simulated, so a real board without meters passes the check that uses
// this.
bool is_simulated(const std::optional<MeterAddress>& address) {
  return address && std::holds_alternative<SimulatedAddress>(*address);
}

// What of the real board and the meters cannot go together with the rest of the command.
std::optional<std::string> meters_refusal(const BenchviewRequest& request,
                                          const std::optional<std::string>& dvm,
                                          const std::optional<std::string>& dam) {
  // Looks at whether the options were given, not at what they name, so it can run before the
  // addresses are read.
  if ((dvm || dam) && request.scripted()) {
    return "--dvm and --dam are read by the live view; leave them out with --reset, --set, "
           "--dump and --report";
  }
  // Needs the kind and the settings filled in already; with either still at its default, a --set
  // on a real board would pass.
  if (request.kind == BenchKind::real_board && !request.settings.empty()) {
    return "--set changes the simulated bench; a real board is adjusted by hand";
  }
  return std::nullopt;
}

}  // namespace

// Each refusal returns at once, which keeps the promise of a single line on errors even where
// several things are wrong.
ParsedCommand parse_benchview_command(std::span<const char* const> arguments, std::ostream& out,
                                      std::ostream& errors, const char* records_setting) {
  // The help is our own, so the options carry no descriptions of the library's.
  CLI::App app("", "benchview");
  // The library holds references to these locals and to the members of request, and fills them
  // during app.parse, so they are declared before the options and must not be moved before the
  // parse is over.
  std::string board_key;
  std::vector<std::string> settings;
  // Optional, so that an option left out, which gets a default, stays distinct from one that was
  // given.
  std::optional<std::string> dvm;
  std::optional<std::string> dam;
  bool real = false;
  BenchviewRequest request;
  // The transform also rewrites the value as it is spelt in the list, so M539 arrives as m539 and
  // the comparison further down can be exact.
  app.add_option("--board", board_key)
      ->transform(CLI::IsMember({"m517", "m539"}, CLI::ignore_case));
  app.add_flag("--real", real);
  app.add_option("--dvm", dvm);
  app.add_option("--dam", dam);
  app.add_flag("--reset", request.reset);
  app.add_option("--set", settings);
  CLI::Option* dump = app.add_flag("--dump", request.dump);
  // The exclusion holds both ways, in whichever order the two flags are given.
  app.add_flag("--report", request.report)->excludes(dump);
  RecordsArguments records;
  add_records_options(app, records, request.save);
  app.set_version_flag("--version",
                       "benchview (trimbench) " + std::string(trimbench_version()) + "\n");
  try {
    app.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (const CLI::CallForVersion& version) {
    // CallForVersion is itself a ParseError with exit code 0, so it has to be caught first; the
    // handler below would answer --version with the help.
    return {std::nullopt, write_text(version.what(), "version", out, errors)
                              ? exit_status::normal_end
                              : exit_status::fatal_error};
  } catch (const CLI::ParseError& error) {
    // Exit code 0 here means that help was asked for, not that anything went wrong; our own text
    // is written in place of the library's.
    if (error.get_exit_code() == 0) {
      return {std::nullopt, write_text(help_text(), "help", out, errors)
                                ? exit_status::normal_end
                                : exit_status::fatal_error};
    }
    // The message may quote bytes of the command line that are no text, so it is made printable: a
    // byte 0xff shows as \xff.
    errors << "benchview: " << printable(error.what()) << "\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  try {
    // Can only follow the parse, as it reads what the parse stored. Its refusals are caught apart
    // from the library's, being of another type.
    TakenRecords taken = take_records_arguments(app, records);
    request.records = std::move(taken.settings);
    request.query = std::move(taken.query);
  } catch (const StartRefusal& error) {
    errors << "benchview: " << error.what() << "\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  request.records_location = records_location(request.records, records_setting);
  // A query reads the records and never opens a bench, so it alone may do without a board.
  if (board_key.empty() && !request.query) {
    errors << "benchview: --board is required\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  // Only the two names get this far, so whatever is not m539 is m517. With a query and no --board
  // the key is empty and gives m517 too, which the query leaves unused.
  request.board = board_key == "m539" ? Board::m539 : Board::m517;
  try {
    // Read after the board is known, since the names depend on it: trimmers end at VR6-3 on the
    // M-517. All are read here before the bench is opened, so in "VR1-2=10 VR9-9=1" the bad second
    // one keeps the first from being applied.
    for (const std::string& setting : settings) {
      request.settings.push_back(parse_setting(traits_of(request.board), setting));
    }
  } catch (const StartRefusal& error) {
    errors << "benchview: --set " << error.what() << "\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  // Set before meters_refusal, which reads it.
  request.kind = real ? BenchKind::real_board : BenchKind::simulated;
  if (const std::optional<std::string> refusal = meters_refusal(request, dvm, dam)) {
    errors << "benchview: " << *refusal << "\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  // The simulated bench's own meters by default; a real board has only those given.
  const auto meter = [&](const std::optional<std::string>& text) -> std::optional<MeterAddress> {
    // Left out, a role gets the simulated meter on the simulated bench and none on a real board. A
    // given text is parsed, and a bad one throws for the caller to name the option.
    if (!text) {
      return real ? std::nullopt : std::optional<MeterAddress>(SimulatedAddress{});
    }
    return parse_meter_address(*text);
  };
  // Each role has a try of its own, so that the line on errors can say which of the two options
  // was wrong.
  try {
    request.meters.dvm = meter(dvm);
  } catch (const MeterError& error) {
    errors << "benchview: --dvm " << error.what() << "\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  try {
    request.meters.dam = meter(dam);
  } catch (const MeterError& error) {
    errors << "benchview: --dam " << error.what() << "\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  // Asked of the parsed addresses, so it catches sim however it was accepted. The defaults cannot
  // trip it, as with --real they are none.
  if (real && (is_simulated(request.meters.dvm) || is_simulated(request.meters.dam))) {
    errors << "benchview: sim is the simulated bench's own meter, which reads no real board; "
              "give a real meter, or none\n";
    return {std::nullopt, exit_status::cannot_start};
  }
  return {request, exit_status::normal_end};
}

int run_bench_script(const BenchviewRequest& request, BenchFile& bench, std::ostream& out,
                     std::ostream& errors) {
  // Taken before anything changes and compared with the same count of states afterwards, so the
  // notice tells only what this command brought about, not what an earlier one has already told.
  const std::uint32_t restamped = restamped_states(bench.state());
  // Saved ahead of --reset, which starts the record afresh. When saving fails, the return here
  // leaves the bench and its record untouched, so nothing is lost.
  if (request.save) {
    const int saved =
        save_bench_record(bench.state(), request.records, request.records_location, out, errors);
    if (saved != exit_status::normal_end) {
      return saved;
    }
  }
  // Set back before the settings are applied, so that they start from the bench as found and are
  // not wiped out again.
  if (request.reset) {
    set_as_found(bench.state());
  }
  // Applied one by one, each on what the last one left: VR2-2=120 followed by VR2-2=-40 ends at
  // -40, while += counts from where the trimmer then stands.
  for (const Setting& setting : request.settings) {
    apply_setting(bench.state(), setting);
  }
  // Goes to errors, which keeps the JSON on out fit for a script to parse.
  if (const auto notice = restamp_notice(restamped, restamped_states(bench.state()))) {
    errors << "benchview: " << *notice << "\n";
  }
  if (request.dump &&
      !write_text(bench_json(bench.state(), bench.holder()).dump(2) + "\n", "dump", out, errors)) {
    return exit_status::fatal_error;
  }
  // The table is written first and judged afterwards. A failed write and a state off target both
  // end in status 1, so a script tells them apart by the line on errors.
  if (request.report) {
    if (!write_text(board_report(bench.state()), "report", out, errors)) {
      return exit_status::fatal_error;
    }
    return board_on_target(bench.state()) ? exit_status::normal_end : exit_status::off_target;
  }
  return exit_status::normal_end;
}

}  // namespace trimbench
