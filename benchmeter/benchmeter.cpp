/*
 * Starts a bench meter: it checks the command line, opens the bench, tells each place it serves
 * and then hands control to the server's loop. Arguments are checked before the bench or a place
 * is opened, so a bad one ends the program with one line on standard error. At run time the server
 * answers through the instrument, which asks the bench inputs for a reading by way of a callback.
 * The exit status tells a failure to start from one that came later.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bench/board_model.h"
#include "benchmeter/bench_inputs.h"
#include "benchmeter/meter_faults.h"
#include "benchmeter/meter_server.h"
#include "benchmeter/scpi_instrument.h"
#include "launch/exit_status.h"
#include "launch/program_arguments.h"
#include "launch/standard_descriptors.h"
#include "meters/meter_address.h"
#include "meters/meter_error.h"
#include "meters/scpi_replies.h"
#include "text/setting_text.h"

namespace {

constexpr const char* description =
    "A bench meter of the 34401A's kind that reads the simulated bench: it serves the bench's\n"
    "meters over SCPI, on TCP and on serial lines, so that SCPI tools and benchview can be\n"
    "tried without a meter. Its DC voltage function reads what the jig routes to the voltmeter\n"
    "(DVM), its DC current function what it routes to the current meter (DAM).";

constexpr const char* footer =
    "\nPLACE for --serve: tcp-raw/ADDRESS/PORT (port 0 for any free one), "
    "DEVICE:serialcomm=BAUD/8n1,\nor pty for a pseudo-terminal of its own. Each place served is "
    "told on standard output as\na client names it, such as tcp-raw/127.0.0.1/5025.\n"
    "\nLines on standard input switch its faults while it runs; each change is told on standard "
    "output:\n  slow MS, silent, drop, garbage, split, endless, error [CODE TEXT], normal, help\n"
    "\nThe bench lies in $XDG_RUNTIME_DIR/trimbench, else /tmp/trimbench-UID.\n"
    "The manual: man benchmeter";

// Hands the status back so that main can print its line and return in one statement.
int complain(const std::string& line, int status) {
  std::fprintf(stderr, "benchmeter: %s\n", line.c_str());
  return status;
}

// False, with its line, when standard output cannot take the text.
bool tell(const std::string& text) {
  // The flush sends the line on at once to a program waiting at the other end of a pipe, and it
  // brings out write errors that buffering would hide until the end.
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trimbench;
  // This has to come before anything else is opened. A new descriptor takes the lowest free
  // number, so a socket or the bench file could otherwise become descriptor 1 or 2 and receive the
  // program's messages.
  if (!open_closed_standard_descriptors()) {
    return complain("cannot open /dev/null in place of a closed standard descriptor",
                    exit_status::cannot_start);
  }
  CLI::App app(description, "benchmeter");
  std::string board_key;
  // The default holds only when no --serve is given; the places named on the command line replace
  // it.
  std::vector<std::string> places{"tcp-raw/127.0.0.1/5025"};
  std::string identity(default_identity);
  app.add_option("--board", board_key, "the bench whose meters it serves: m517 or m539")
      ->required()
      ->check(CLI::IsMember({"m517", "m539"}));
  app.add_option("--serve", places,
                 "where to serve, once or more (default tcp-raw/127.0.0.1/5025: this machine "
                 "alone)")
      ->type_name("PLACE");
  app.add_option("--identity", identity,
                 "what *IDN? answers, MAKER,MODEL,SERIAL,FIRMWARE (default " +
                     std::string(default_identity) + ")");
  app.set_version_flag("--version",
                       "benchmeter (trimbench) " + std::string(trimbench_version()) + "\n",
                       "print the version and end");
  std::string footer_text = footer;
  if (const std::optional<std::string> page = built_manual_page("benchmeter")) {
    footer_text += "\nBefore it is installed: man -l " + *page;
  }
  app.footer(footer_text);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& version) {
    // CallForVersion is itself a ParseError with exit code 0, so its handler must stand first; in
    // the next one a request for the version would print the help.
    return tell(version.what()) ? exit_status::normal_end
                                : complain("cannot write the version", exit_status::fatal_error);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports a request for help by throwing too, and exit code 0 tells it from a real
    // mistake.
    if (error.get_exit_code() == 0) {
      return tell(app.help()) ? exit_status::normal_end
                              : complain("cannot write the help", exit_status::fatal_error);
    }
    return complain(printable(error.what()), exit_status::cannot_start);
  }
  // The option's check lets only the two keys through, so what is not m539 is m517.
  const Board board = board_key == "m539" ? Board::m539 : Board::m517;
  try {
    // Parsed only for the check: the result is dropped and the instrument is given the text later.
    parse_identity("--identity", identity);
  } catch (const MeterError&) {
    return complain("--identity \"" + printable(identity) +
                        "\" needs MAKER,MODEL,SERIAL,FIRMWARE in printable ASCII, maker and "
                        "model not empty",
                    exit_status::cannot_start);
  }
  std::vector<ServePlace> serve;
  try {
    for (const std::string& place : places) {
      // All places are parsed before any is opened, so a mistake in the second is told before the
      // first is served.
      serve.push_back(parse_serve_place(place));
    }
  } catch (const MeterError& error) {
    return complain(error.what(), exit_status::cannot_start);
  }
  // A client that goes mid-reply is one connection less, not the end of the meter.
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
    return complain("cannot ignore SIGPIPE", exit_status::cannot_start);
  }
  // Declared outside the try block so that they live until main ends, and in order of use: they
  // are destroyed in reverse, so the bench, which the callback holds by reference, goes last.
  std::optional<BenchInputs> bench;
  std::optional<ScpiInstrument> instrument;
  std::optional<MeterServer> server;
  try {
    bench.emplace(board, bench_place(std::getenv("XDG_RUNTIME_DIR"), ::geteuid()), stderr);
    instrument.emplace(identity, [&bench](Quantity quantity) { return bench->input(quantity); });
    server.emplace(*instrument, serve);
  } catch (const std::exception& error) {
    return complain(error.what(), exit_status::cannot_start);
  }
  // The places come from the server and not from the arguments, because a port given as 0 and the
  // name of a pseudo-terminal are known only once they are open.
  for (const std::string& served : server->served()) {
    if (!tell("benchmeter: the " + std::string(traits_of(board).name) + " bench's meters as " +
              identity + " on " + served + "\n")) {
      return complain("cannot write where it serves", exit_status::cannot_start);
    }
  }
  try {
    // When the loop returns without throwing, main runs off its end, which means status 0.
    server->run(STDIN_FILENO, stdout, stderr);
  } catch (const std::exception& error) {
    return complain(error.what(), exit_status::fatal_error);
  }
}
