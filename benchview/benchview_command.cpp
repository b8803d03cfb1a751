/*
 * Turns benchview's command line into a BenchviewRequest, and carries out a request that needs no
 * live view on a bench the caller has opened. Parsing touches no bench: the whole line is checked,
 * settings included, so a bad word ends the run before anything is changed. The script then
 * changes the bench first and prints afterwards, so that the output already shows the changes.
 * Text meant for out goes through one helper, which turns a failed write into a line on errors.
 */
#include "benchview/benchview_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "bench/board_model.h"
#include "bench/simulated_bench.h"
#include "benchview/bench_json.h"
#include "benchview/board_report.h"
#include "launch/program_arguments.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

// Shares its value with off_target, so the status alone does not tell the two apart; a failed
// write also leaves a line on errors.
constexpr int failed_write = 1;
constexpr int off_target = 1;
constexpr int bad_command = 2;

constexpr const char* description =
    "A live view of a simulated bench beside the program under test: every channel's code,\n"
    "jumper and outputs, the jig's relay and meter-select lines, both meters with the trend of\n"
    "their last minute, the digital I/O and the last port writes. Its keys turn the trimmers,\n"
    "move the jumpers, set the reference and inject faults. Beside a calibration program it\n"
    "follows the channel and state that the jig routes, with the trimmer to turn and how far.\n"
    "With --reset, --set, --dump or --report it changes or prints the bench and ends.";

constexpr const char* names_help =
    "\nNAME=VALUE for --set, named as --dump names them, applied in order:\n"
    "  VRn-t=STEPS                  channel n-1's trimmer VR n-t, in fine steps off centre,\n"
    "                               -5000 to 5000 (100 fine steps make a coarse one)\n"
    "  VRn-t+=STEPS, VRn-t-=STEPS   the trimmer turned up or down by STEPS from where it\n"
    "                               stands, 0 to 10000, to the end of its travel at most\n"
    "  chN.jumper=JUMPER            unipolar or bipolar, for channel N's voltage output\n"
    "                               (its current loop needs no jumper)\n"
    "  reference=VOLTS              5 or 10, for the whole board\n"
    "  inputN.bitB=LINE             ok, stuck0 or stuck1: bit B of digital input byte N\n"
    "\nThe bench lies in $XDG_RUNTIME_DIR/trimbench, else /tmp/trimbench-UID.";

// False, with the line that says so, when the text could not be written.
bool write_out(const std::string& text, const char* what, std::ostream& out, std::ostream& errors) {
  // Cleared first, so that an older error is not given as the reason; if it is still 0 after the
  // write, the line ends without one.
  errno = 0;
  out << text;
  // A buffered stream may fail only when flushed, so without this the check below could pass too
  // early.
  out.flush();
  if (out) {
    return true;
  }
  // Kept before the line goes to errors, which may itself change errno.
  const int error = errno;
  errors << "benchview: cannot write the " << what
         << (error != 0 ? ": " + std::generic_category().message(error) : "") << "\n";
  return false;
}

}  // namespace

ParsedCommand parse_benchview_command(std::span<const char* const> arguments, std::ostream& out,
                                      std::ostream& errors) {
  CLI::App app(description, "benchview");
  std::string board_key;
  std::vector<std::string> settings;
  BenchviewRequest request;
  app.add_option("--board", board_key, "the bench to use: m517 or m539")
      ->required()
      ->check(CLI::IsMember({"m517", "m539"}));
  app.add_flag("--reset", request.reset, "set the board back to as found");
  // One --set takes several words, up to the next option; they stay plain text, in order, until
  // the board is known.
  app.add_option("--set", settings, "change the bench (see below)")->type_name("NAME=VALUE");
  CLI::Option* dump = app.add_flag("--dump", request.dump, "print the bench as JSON");
  app.add_flag("--report", request.report,
               "print the board's record as a table; exit status 0 when every state of the "
               "board is on target, 1 otherwise")
      ->excludes(dump);
  app.set_version_flag("--version",
                       "benchview (trimbench) " + std::string(trimbench_version()) + "\n",
                       "print the version and end");
  app.footer(names_help);
  // CallForVersion is itself a ParseError, so its handler must come first. --help arrives as a
  // ParseError too, told from a real one by its exit code 0.
  try {
    app.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (const CLI::CallForVersion& version) {
    return {std::nullopt, write_out(version.what(), "version", out, errors) ? 0 : failed_write};
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      return {std::nullopt, write_out(app.help(), "help", out, errors) ? 0 : failed_write};
    }
    errors << "benchview: " << printable(error.what()) << "\n";
    return {std::nullopt, bad_command};
  }
  // The parser lets through only two keys, so what is not m539 is m517; a third key would need its
  // own case here.
  request.board = board_key == "m539" ? Board::m539 : Board::m517;
  // Names depend on the board's traits, so the settings are read only now. One bad setting drops
  // the whole request: with VR1-2=10 before VR9-9=1, neither is applied.
  try {
    for (const std::string& setting : settings) {
      request.settings.push_back(parse_setting(traits_of(request.board), setting));
    }
  } catch (const std::invalid_argument& error) {
    errors << "benchview: --set " << error.what() << "\n";
    return {std::nullopt, bad_command};
  }
  return {request, 0};
}

int run_bench_script(const BenchviewRequest& request, BenchFile& bench, std::ostream& out,
                     std::ostream& errors) {
  // Before the settings, so that --reset with --set reference=10 ends at 10 on a bench otherwise
  // as found.
  if (request.reset) {
    set_as_found(bench.state());
  }
  for (const Setting& setting : request.settings) {
    apply_setting(bench.state(), setting);
  }
  if (request.dump &&
      !write_out(bench_json(bench.state(), bench.holder()).dump(2) + "\n", "dump", out, errors)) {
    return failed_write;
  }
  if (request.report) {
    if (!write_out(board_report(bench.state()), "report", out, errors)) {
      return failed_write;
    }
    return board_on_target(bench.state()) ? 0 : off_target;
  }
  return 0;
}

}  // namespace trimbench
