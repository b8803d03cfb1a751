/*
 * Runs benchview's command line inside the test process, through the parser and the script runner,
 * on bench files in a temporary directory. Most tests first play the program under test: they open
 * the bench file, write the board's ports or fill in the record, and then run commands that open
 * the same file by themselves. What passes from one step to the next is therefore the file, as
 * between real processes. Some tests keep the program's file open to be seen as its holder, others
 * close it by ending a block. Results are judged by exit status, printed text and parsed JSON.
 */
#include "benchview/benchview_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/board_record.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "benchview/view_keys.h"
#include "launch/program_arguments.h"
#include "meters/meter_address.h"
#include "ports/port_io.h"
#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string errors;
};

// The parser and runner are called as main calls them, but without its terminal, so the live view
// is out of reach here.
class BenchviewCommandTest : public ::testing::Test {
 protected:
  // benchview run on the test's bench with these arguments, short of the live view.
  Outcome run(std::initializer_list<const char*> words) {
    // The parser takes the first word as the program's name, so it has to be put in front as in
    // argv.
    std::vector<const char*> arguments{"benchview"};
    arguments.insert(arguments.end(), words);
    std::ostringstream out;
    std::ostringstream errors;
    // The records setting is left at its null default, so TRIMBENCH_RECORDS in the tester's
    // environment is not looked up here.
    const ParsedCommand command = parse_benchview_command(arguments, out, errors);
    // Refused, or answered by --help or --version: it returns before a bench is opened, as main
    // does.
    if (!command.request) {
      return {command.status, out.str(), errors.str()};
    }
    // Catches a test that leaves out the scripted options: the runner would then do nothing and
    // give status 0, which could pass for a success.
    EXPECT_TRUE(command.request->scripted());
    // A bench that cannot be opened becomes one line and status 2, the form in which main tells
    // it, so that tests see refusals of both kinds alike.
    try {
      // Local to the try block, so the file is closed before run returns and the next command
      // opens it anew.
      BenchFile bench =
          BenchFile::open(command.request->bench(), place_, command.request->bench_use(), "test");
      const int status = run_bench_script(*command.request, bench, out, errors);
      return {status, out.str(), errors.str()};
    } catch (const std::runtime_error& error) {
      return {2, out.str(), errors.str() + "benchview: " + error.what() + "\n"};
    }
  }

  nlohmann::json dump(const char* board = "m517") {
    const Outcome outcome = run({"--board", board, "--dump"});
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. If the
    // output is no JSON, the parse below throws and fails the test anyway.
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return nlohmann::json::parse(outcome.out);
  }

  // Declared ahead of place_, which is built from its path; members are initialised in the order
  // of declaration.
  testing::TempDir runtime_;
  BenchPlace place_{runtime_.path(), "trimbench"};
};

TEST_F(BenchviewCommandTest, HelpNamesEveryOptionKeyAndSettingInTheProgramsOwnForm) {
  const Outcome outcome = run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "");
  const std::string& help = outcome.out;
  for (const char* word : {"--board m517|m539", "--dump", "--report", "--set NAME=VALUE", "--reset",
                           "VRn-t=STEPS", "VRn-t+=STEPS", "chN.jumper", "reference=", "inputN.bitB",
                           "XDG_RUNTIME_DIR", "TRIMBENCH_PORTS=hw"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  // Two spaces before and after mark a row of the options table. A bare search would also find
  // --dump or --reset in the usage or in running text, and miss that its row is gone.
  for (const char* option :
       {"--board m517|m539", "--reset", "--set NAME=VALUE...", "--real", "--dvm METER",
        "--dam METER", "--dump", "--report", "-h, --help", "--version"}) {
    EXPECT_NE(help.find("\n  " + std::string(option) + "  "), std::string::npos) << option;
  }
  // What a newcomer must not have to guess: the live view's keys, what t of VRn-t is, and which
  // input is which port.
  EXPECT_NE(help.find("\nKeys of the live view, letters in either case:\n" +
                      help_table(view_key_help) + "\n"),
            std::string::npos)
      << help;
  // The texts of the tables, as they read before they were wrapped.
  const std::string unwrapped = std::regex_replace(help, std::regex("\n +"), " ");
  EXPECT_NE(unwrapped.find("t is 1 for the bipolar zero, 2 for the unipolar full scale and 3 for "
                           "the current loop"),
            std::string::npos)
      << help;
  // Shows what input_ports makes of the boards' table. The line break at the end proves that the
  // list stops after the second input.
  EXPECT_NE(unwrapped.find("bit B, 0 to 7, of digital input byte N, 1 or 2, as the program reads "
                           "them: input1 is port 718 on the M-517 and 720 on the M-539; input2 "
                           "is port 719 on the M-517 and 721 on the M-539\n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("\nMETER, as sigrok-cli's conn= names a meter, so that one text serves "
                      "both:\n" +
                      help_table(address_help)),
            std::string::npos)
      << help;
  // The option library's own words are not ours.
  for (const char* word : {"REQUIRED", "Excludes", "TEXT", "[OPTIONS]", "Print this help"}) {
    // Words that CLI11 puts in a help of its own making; one of them here would mean that its text
    // had replaced or joined ours.
    EXPECT_EQ(help.find(word), std::string::npos) << word;
  }
  // Every line fits the terminal, but the path of the built page, which is as long as it is.
  std::istringstream lines(help);
  // Stops at the line with the built page's path, the last of the help, so the lines before it are
  // measured and that one is not.
  for (std::string line; std::getline(lines, line) && !line.starts_with("Before it is");) {
    EXPECT_LE(line.size(), 79U) << line;
  }
  // An ASSERT, since the next check reads through the optional.
  const std::optional<std::string> page = built_manual_page("benchview");
  ASSERT_TRUE(page) << "the test runs from the build, beside the built page";
  EXPECT_TRUE(
      help.ends_with("\nThe manual: man benchview\nBefore it is installed: man -l " + *page + "\n"))
      << help;
}

// As the programs answer it, with no --board needed; and an answer that cannot be written is told,
// never taken for a success.
TEST_F(BenchviewCommandTest, HelpAndVersionAreAnsweredAndAFailedWriteIsTold) {
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "benchview (trimbench) " + std::string(trimbench_version()) + "\n");
  EXPECT_EQ(version.errors, "");
  // The parser is called directly, because run makes its own streams and could not pass in a
  // broken one.
  for (const char* what : {"help", "version"}) {
    const std::string option = std::string("--") + what;
    const std::vector<const char*> arguments{"benchview", option.c_str()};
    std::ostringstream broken;
    // With badbit set beforehand, whatever is written to the stream fails, as it would on a full
    // disk.
    broken.setstate(std::ios::badbit);
    std::ostringstream errors;
    const ParsedCommand command = parse_benchview_command(arguments, broken, errors);
    EXPECT_FALSE(command.request);
    // Status 1, not the 2 of a refused command: the command was good and only its answer was lost.
    EXPECT_EQ(command.status, 1) << what;
    EXPECT_TRUE(errors.str().starts_with(std::string("benchview: cannot write the ") + what))
        << errors.str();
  }
}

TEST_F(BenchviewCommandTest, BadCommandsGetOneLineAndStatus2AndChangeNothing) {
  // The outer dump() turns the parsed JSON back into text, so that the whole bench can be compared
  // at the end in one go.
  const std::string before = dump().dump();
  struct Case {
    std::initializer_list<const char*> words;
    const char* line;
  };
  // In the VR9-9 case the first setting is good: were settings applied as they are read, VR1-2
  // would stand at 10 and the last comparison would fail. The two cases with a byte 0xff show that
  // such bytes are printed as \xff and not passed on raw.
  const Case cases[] = {
      {{"--dump"}, "benchview: --board is required\n"},
      {{"--board", "m518", "--dump"}, "benchview: --board: m518 not in {m517,m539}\n"},
      {{"--board", "m517", "--set", "VR1-2=10", "--set", "VR9-9=1"},
       "benchview: --set VR9-9=1: no such trimmer: VR1-1 to VR6-3 on the M-517\n"},
      {{"--board", "m517", "--reset", "--set", "reference=3"},
       "benchview: --set reference=3: the reference is 5 or 10 (volts)\n"},
      {{"--board", "m517", "--report", "--dump"}, "benchview: --dump excludes --report\n"},
      {{"--board", "m517", "--frobnicate"},
       "benchview: The following argument was not expected: --frobnicate\n"},
      {{"--board", "m517", "--set", "\xffVR1-2=1"},
       "benchview: --set \\xffVR1-2=1: no setting \\xffVR1-2 (VRn-1 to VRn-3, chN.jumper, "
       "reference, inputN.bitB)\n"},
      {{"--board", "m5\xff", "--dump"}, "benchview: --board: m5\\xff not in {m517,m539}\n"},
      {{"--board", "m517", "--dvm", "tcp-raw/10.0.0.5"},
       "benchview: --dvm meter address \"tcp-raw/10.0.0.5\" needs a host and a port: "
       "tcp-raw/HOST/PORT\n"},
      {{"--board", "m517", "--dam", "COM1"},
       "benchview: --dam meter address \"COM1\" is no meter address; give sim, "
       "tcp-raw/HOST/PORT, /dev/usbtmcN or DEVICE:serialcomm=BAUD/8n1\n"},
      {{"--board", "m517", "--real", "--dvm", "sim"},
       "benchview: sim is the simulated bench's own meter, which reads no real board; give a real "
       "meter, or none\n"},
      {{"--board", "m517", "--real", "--set", "VR1-2=10"},
       "benchview: --set changes the simulated bench; a real board is adjusted by hand\n"},
      {{"--board", "m517", "--dvm", "tcp-raw/10.0.0.5/5025", "--dump"},
       "benchview: --dvm and --dam are read by the live view; leave them out with --reset, "
       "--set, --dump and --report\n"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure's message, as the checks below are on the same lines for all of
    // them.
    SCOPED_TRACE(c.line);
    const Outcome outcome = run(c.words);
    EXPECT_EQ(outcome.status, 2);
    // The whole text is compared, so a second line, or a library's message beside ours, fails as
    // well.
    EXPECT_EQ(outcome.errors, c.line);
    EXPECT_EQ(outcome.out, "");
  }
  // One comparison after all the cases is enough: a change made by any of them would still show.
  EXPECT_EQ(dump().dump(), before);
}

TEST_F(BenchviewCommandTest, TheBoardIsNamedInEitherCase) {
  // The word is given in capitals and comes back in small letters, so the parser has found the
  // board and the dump uses its own spelling.
  EXPECT_EQ(dump("M539")["board"], "m539");
  EXPECT_EQ(dump("M517")["board"], "m517");
}

TEST_F(BenchviewCommandTest, SetsInOrderThenDumps) {
  // One --set takes several values and may be given again. VR2-2 is set twice, to 120 and then to
  // -40, so the result tells the order in which they were applied.
  const Outcome outcome =
      run({"--board", "m539", "--set", "VR2-2=120", "VR2-2=-40", "ch1.jumper=bipolar", "--set",
           "reference=10", "input2.bit1=stuck1", "--dump"});
  ASSERT_EQ(outcome.status, 0) << outcome.errors;
  const auto json = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(json["board"], "m539");
  EXPECT_EQ(json["reference"], 10);
  EXPECT_EQ(json["channels"].size(), 8U);
  // Channels count from 0 and trimmers from 1, so channel 1 carries VR2-2, and only the later of
  // its two values may remain.
  EXPECT_EQ(json["channels"][1]["trimmers"]["VR2-2"], -40);
  EXPECT_EQ(json["channels"][1]["jumper"], "bipolar");
  // The second input byte is at index 1 and, on the M-539, at port 721.
  EXPECT_EQ(json["digital_io"]["inputs"][1]["port"], 721);
  EXPECT_EQ(json["digital_io"]["inputs"][1]["faults"]["input2.bit1"], "stuck1");
  // A command of its own, so that the reset is seen to work on what an earlier command left in the
  // file.
  EXPECT_EQ(run({"--board", "m539", "--reset"}).status, 0);
  const auto found = dump("m539");
  EXPECT_EQ(found["reference"], 5);
  EXPECT_EQ(found["channels"][1]["trimmers"]["VR2-2"], 0);
  EXPECT_EQ(found["channels"][1]["jumper"], "unipolar");
  EXPECT_TRUE(found["digital_io"]["inputs"][1]["faults"].empty());
}

TEST_F(BenchviewCommandTest, TheDumpShowsTheJigAndMetersAsTheProgramLeftThem) {
  {
    // The block closes the program's file before the dump, which is why nobody holds the bench
    // below though the routing is still there.
    BenchFile file = BenchFile::open(Board::m517, place_, BenchUse::program, "m517trim");
    SimulatedBench bench(std::move(file));
    PortIo io(bench);
    // Channel 4's current loop: full scale, both loop wires, the current meter.
    for (const auto& [port, value] : std::initializer_list<std::pair<int, int>>{{712, 15},
                                                                                {713, 255},
                                                                                {748, 255},
                                                                                {749, 255},
                                                                                {750, 255},
                                                                                {737, 4},
                                                                                {736, 255},
                                                                                {737, 255},
                                                                                {736, 4},
                                                                                {737, 4},
                                                                                {673, 16},
                                                                                {672, 0}}) {
      io.write_byte(static_cast<std::uint16_t>(port), static_cast<std::int16_t>(value));
    }
  }
  const auto json = dump();
  // Null, not an empty name, says that no program has the bench.
  EXPECT_EQ(json["held_by"], nullptr);
  const auto& dam = json["meters"]["dam"];
  EXPECT_EQ(dam["status"], "reading");
  EXPECT_EQ(dam["connected"], nlohmann::json::parse(R"([{"channel":4,"state":"current_loop"}])"));
  EXPECT_EQ(dam["unit"], "mA");
  // The other checks lean on this number: the text has to be the same value with four decimals,
  // and the channel's own loop current has to agree with it.
  const double reading = dam["reading"];
  EXPECT_EQ(dam["text"],
            (std::ostringstream() << std::fixed << std::setprecision(4) << reading << " mA").str());
  EXPECT_EQ(json["meters"]["dvm"]["status"], "nothing_connected");
  // The two code bytes written first, 15 and 255, make 15 x 256 + 255 = 4095, the full scale.
  EXPECT_EQ(json["channels"][4]["code"], 4095);
  EXPECT_EQ(json["channels"][4]["jumper"], "unipolar") << "the loop needs no jumper";
  // Half a unit of the fourth decimal, the most by which rounding to four decimals can move a
  // reading.
  EXPECT_NEAR(json["channels"][4]["loop_current"].get<double>(), reading, 0.00005);
  // The tolerance is wide because this channel's voltage output has not been trimmed.
  EXPECT_NEAR(json["channels"][4]["voltage"].get<double>(), 5, 0.1) << "and its voltage output";
  // Bytes 4 close every line of 736 and 737 but bit 2; only bit 3 leads anywhere.
  int closed_elsewhere = 0;
  for (const auto& line : json["closed_relay_lines"]) {
    if (line["leads_to"].is_null()) {
      ++closed_elsewhere;
    } else {
      EXPECT_EQ(line["bit"], 3);
      EXPECT_EQ(line["leads_to"]["channel"], 4);
    }
  }
  // Seven of the eight lines are closed on each of two ports, 14 in all. Bit 3 of each leads to
  // channel 4, which leaves 12 that lead nowhere.
  EXPECT_EQ(closed_elsewhere, 12);
  // The byte 16 written to port 673 has bit 4 alone set, so one select line is on.
  EXPECT_EQ(json["meter_select_lines_on"],
            nlohmann::json::parse(R"([{"port":673,"bit":4,"meter":"DAM","channel":4}])"));
  const auto& writes = json["last_writes"];
  // As many as the list above writes, with the oldest first.
  ASSERT_EQ(writes.size(), 12U);
  EXPECT_EQ(writes.front(), nlohmann::json::parse(R"({"port":712,"value":15})"));
  EXPECT_EQ(writes.back(), nlohmann::json::parse(R"({"port":672,"value":0})"));
}

TEST_F(BenchviewCommandTest, TheDumpOfAHolderNamedInAnyBytesIsValidJson) {
  // Kept open to the end of the test, so that the dump finds a holder to name.
  BenchFile program = BenchFile::open(Board::m517, place_, BenchUse::program, "m517trim");
  const std::string hostile = "\xff\xfe\x80not\xc3utf-8";
  // Written over the name in the shared header. These twelve bytes cover the eight of "m517trim",
  // so nothing of the old name is left behind them.
  std::copy(hostile.begin(), hostile.end(), program.state().header.holder_name.begin());
  // Each byte that is not valid UTF-8 comes out as four plain characters, a backslash and x with
  // two digits. Put into the JSON raw, such a byte would make the library throw instead of
  // printing. The process id is the test's own, as it opened the file.
  EXPECT_EQ(dump()["held_by"],
            nlohmann::json({{"program", "\\xff\\xfe\\x80not\\xc3utf-8"}, {"pid", getpid()}}));
}

TEST_F(BenchviewCommandTest, AFailedDumpOrReportIsTold) {
  for (const char* what : {"dump", "report"}) {
    const std::string option = std::string("--") + what;
    std::vector<const char*> arguments{"benchview", "--board", "m517", option.c_str()};
    std::ostringstream ignored;
    // Only the parse gets a working stream here; the broken one is saved for the runner, whose
    // writing is under test.
    const ParsedCommand command = parse_benchview_command(arguments, ignored, ignored);
    ASSERT_TRUE(command.request);
    BenchFile bench = BenchFile::open(Board::m517, place_, BenchUse::view, "test");
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    std::ostringstream errors;
    // For the report, status 1 would also mean a state off target, so it is the line on errors
    // that proves the failed write was noticed.
    EXPECT_EQ(run_bench_script(*command.request, bench, broken, errors), 1);
    EXPECT_TRUE(errors.str().starts_with(std::string("benchview: cannot write the ") + what))
        << errors.str();
  }
}

// m517trim on channel 0, unipolar: what it asks, how every state stands, and what the bench saw
// of it, as found and as left.
TEST_F(BenchviewCommandTest, TheDumpTellsWhatTheProgramAsksEachStatesStatusAndTheRecord) {
  // Held open for the whole test, so the commands below change and print the bench while a program
  // has it.
  BenchFile file = BenchFile::open(Board::m517, place_, BenchUse::program, "m517trim");
  SimulatedBench program(std::move(file));
  // The two bytes make the code 15 x 256 + 255 = 4095.
  testing::write_all(program, testing::m517_unipolar_step(15, 255));
  const auto found = dump();
  EXPECT_EQ(found["held_by"], nlohmann::json({{"program", "m517trim"}, {"pid", getpid()}}));
  // One digit is 0.0001 V, so 4.9977 V is 11 digits below the target of 4.9988 V. The turn
  // offered, 57 fine steps, lies in the middle of the band from 55 to 59 in which the state is on
  // target.
  EXPECT_EQ(found["program_asks"], nlohmann::json::parse(R"({
      "channel": 0, "state": "unipolar", "trimmer": "VR1-2", "meter": "DVM", "code": 4095,
      "target": "4.9988 V", "reading": "4.9977 V", "on_target": false, "off_by_digits": -11,
      "jumper": "unipolar", "jumper_needed": "unipolar", "jumper_fits": true, "reference": 5,
      "fine_steps": 57, "band": [55, 59]})"));
  // Six channels with three states each. Index 17 is the last state of the last channel, hence
  // VR6-3 below.
  ASSERT_EQ(found["status"].size(), 18U);
  EXPECT_EQ(found["status"][0], nlohmann::json::parse(R"({
      "channel": 0, "state": "unipolar", "trimmer": "VR1-2", "target": "4.9988 V",
      "reading": "4.9977 V", "on_target": false, "fine_steps": 57, "reachable": true,
      "band": [55, 59]})"));
  EXPECT_EQ(found["status"][17]["trimmer"], "VR6-3");
  // Only the state that has been routed gets a record, while the status covers all of them.
  ASSERT_EQ(found["record"].size(), 1U);
  EXPECT_EQ(found["record"][0]["as_found"]["reading"], "4.9977 V");

  // The turn that the status offered, taken as it is. Nothing is written to the ports again: the
  // changed trimmer alone must bring the new reading and the new as left.
  const Outcome turned = run({"--board", "m517", "--set", "VR1-2+=57", "--dump"});
  ASSERT_EQ(turned.status, 0) << turned.errors;
  const auto json = nlohmann::json::parse(turned.out);
  EXPECT_EQ(json["program_asks"]["reading"], "4.9988 V");
  EXPECT_EQ(json["program_asks"]["on_target"], true);
  EXPECT_EQ(json["program_asks"]["off_by_digits"], 0);
  EXPECT_EQ(json["program_asks"]["fine_steps"], 0);
  EXPECT_EQ(json["status"][0]["on_target"], true);
  const auto& record = json["record"][0];
  EXPECT_EQ(record["channel"], 0);
  EXPECT_EQ(record["state"], "unipolar");
  EXPECT_EQ(record["trimmer"], "VR1-2");
  // As found keeps the first reading and position, whatever is turned later; only as left moves
  // on.
  EXPECT_EQ(record["as_found"]["reading"], "4.9977 V");
  EXPECT_EQ(record["as_found"]["trimmer_position"], 0);
  EXPECT_EQ(record["as_left"]["reading"], "4.9988 V");
  EXPECT_EQ(record["as_left"]["trimmer_position"], 57);
  EXPECT_EQ(record["as_found"]["restamped"], false);
  const std::regex utc_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  EXPECT_TRUE(std::regex_match(record["as_found"]["at"].get<std::string>(), utc_time));
  // The times have a fixed width and run from year to millisecond, so comparing them as text
  // compares them as times. Equal is allowed, since both may fall in one millisecond.
  EXPECT_GE(record["as_left"]["at"].get<std::string>(),
            record["as_found"]["at"].get<std::string>());

  // Set back as found, the record starts again from what is routed now.
  ASSERT_EQ(run({"--board", "m517", "--reset"}).status, 0);
  const auto reset = dump();
  // Still one entry, because the program's routing outlives the reset and is read at once with the
  // trimmer back at 0.
  ASSERT_EQ(reset["record"].size(), 1U);
  EXPECT_EQ(reset["record"][0]["as_found"]["reading"], "4.9977 V");
  EXPECT_EQ(reset["record"][0]["as_left"]["trimmer_position"], 0);
}

// What the M-539's writes cannot tell is not claimed: no target, no verdict, no turn, and what
// the code reads on each reference instead.
TEST_F(BenchviewCommandTest, TheDumpClaimsNoTargetThatTheWritesCannotTell) {
  {
    BenchFile file = BenchFile::open(Board::m539, place_, BenchUse::program, "M-539");
    SimulatedBench program(std::move(file));
    // The bytes make 8 x 256 = 2048, half of the 4096 steps, so the code reads 2.5 V on the 5 V
    // reference and 5 V on the 10 V one.
    testing::write_all(program, testing::m539_unipolar_step(8, 0));
  }
  const auto asks = dump("m539")["program_asks"];
  EXPECT_EQ(asks["code"], 2048);
  // Null stands for "cannot be told" and must not turn into false or 0, which a script would take
  // for a verdict.
  EXPECT_EQ(asks["target"], nullptr);
  EXPECT_EQ(asks["on_target"], nullptr);
  EXPECT_EQ(asks["off_by_digits"], nullptr);
  EXPECT_EQ(asks["fine_steps"], nullptr);
  EXPECT_EQ(asks["possible_readings"], nlohmann::json::parse(R"([
      {"reference": 5, "reading": "2.5000 V"}, {"reference": 10, "reading": "5.0000 V"}])"));
  // The M-517 has a bench file of its own in the same place, which the writes above did not reach.
  EXPECT_EQ(dump("m517")["program_asks"], nullptr) << "nothing routed";
}

TEST_F(BenchviewCommandTest, TheReportSaysWhetherEveryStateOfTheBoardIsOnTarget) {
  {
    BenchFile file = BenchFile::open(Board::m517, place_, BenchUse::program, "m517trim");
    SimulatedBench program(std::move(file));
    testing::write_all(program, testing::m517_unipolar_step(15, 255));
  }
  // The state needs 57 steps, so 50 leave it 7 short and one digit low, at 4.9987 V: close, but
  // still off target.
  ASSERT_EQ(run({"--board", "m517", "--set", "VR1-2+=50"}).status, 0);
  const Outcome off = run({"--board", "m517", "--report"});
  EXPECT_EQ(off.status, 1);
  EXPECT_EQ(off.errors, "");
  std::istringstream rows(off.out);
  std::string row;
  // Each reading with its trimmer and its time, UTC to the millisecond.
  const std::string at = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";
  // Each is a regular expression for a whole row, because the times differ from run to run; the
  // dots and plus signs that stand for themselves are escaped.
  const std::string expected[] = {
      "M-517: 0 of 18 states on target",
      "CH  STATE         TRIMMER  TARGET      AS FOUND" + std::string(38, ' ') + "AS LEFT" +
          std::string(39, ' ') + "ON TARGET",
      " 0  unipolar      VR1-2    4\\.9988 V    4\\.9977 V       \\+0  " + at +
          "   4\\.9987 V      \\+50  " + at + "   no, 7 fine steps up",
      " 0  bipolar       VR1-1    0\\.0000 V    -" + std::string(45, ' ') + "-" +
          std::string(45, ' ') + "no, 1270 fine steps down",
  };
  for (const std::string& line : expected) {
    ASSERT_TRUE(std::getline(rows, row));
    EXPECT_TRUE(std::regex_match(row, std::regex(line))) << row;
  }
  // Four rows have been read above; with the rest there must be two heading lines and one row for
  // each of the 18 states.
  std::size_t count = 4;
  while (std::getline(rows, row)) {
    ++count;
  }
  EXPECT_EQ(count, 2 + 18U);

  // Every trimmer turned as its status says.
  const auto before = dump();
  // The turn's sign goes into the operator and its size into the number, as += and -= take a count
  // from 0 up: -1270 for VR1-1 becomes VR1-1-=1270.
  for (const auto& status : before["status"]) {
    const int steps = status["fine_steps"];
    const std::string setting = status["trimmer"].get<std::string>() + (steps < 0 ? "-=" : "+=") +
                                std::to_string(std::abs(steps));
    ASSERT_EQ(run({"--board", "m517", "--set", setting.c_str()}).status, 0) << setting;
  }
  const Outcome on = run({"--board", "m517", "--report"});
  EXPECT_EQ(on.status, 0);
  // The jumpers still stand at unipolar, yet the bipolar states count as on target. A state that
  // is not routed is judged with the jumper it needs; the routed one is channel 0's unipolar.
  EXPECT_TRUE(on.out.starts_with("M-517: 18 of 18 states on target\n")) << on.out;
  EXPECT_EQ(on.out.find("no,"), std::string::npos) << on.out;
}

// One state off target is enough for status 1, wherever it stands in the report.
TEST_F(BenchviewCommandTest, TheReportExits1WhileAnyStateIsOffTarget) {
  // Returns nothing, so that it may use ASSERT; a failed one leaves this lambda only, not the
  // test.
  const auto trim = [this](const nlohmann::json& status) {
    const int steps = status["fine_steps"];
    const std::string setting = status["trimmer"].get<std::string>() + (steps < 0 ? "-=" : "+=") +
                                std::to_string(std::abs(steps));
    ASSERT_EQ(run({"--board", "m517", "--set", setting.c_str()}).status, 0) << setting;
  };
  // Taken once, and all the turns below come from it, so the test relies on a trimmer's turn
  // staying right after the others have been moved.
  const auto as_found = dump();
  // The last state alone, so a verdict drawn from the last row only would wrongly give 0.
  trim(as_found["status"][17]);
  const Outcome last_only = run({"--board", "m517", "--report"});
  EXPECT_TRUE(last_only.out.starts_with("M-517: 1 of 18 states on target\n")) << last_only.out;
  EXPECT_EQ(last_only.status, 1);

  // Leaves out index 0, so now the first state is the only one off target; a verdict that forgot
  // it would give 0.
  for (std::size_t state = 1; state < 17; ++state) {
    trim(as_found["status"][state]);
  }
  const Outcome all_but_first = run({"--board", "m517", "--report"});
  EXPECT_TRUE(all_but_first.out.starts_with("M-517: 17 of 18 states on target\n"))
      << all_but_first.out;
  EXPECT_EQ(all_but_first.status, 1);
}

// The record as a script and a person read it: the same states, each reading with its time, none
// where the clock gave none, and as found marked where it was stamped again.
TEST_F(BenchviewCommandTest, TheDumpAndTheReportShowTheSameStatesWithTheirTimes) {
  std::uint64_t made = 0;
  {
    // The record is written straight into the shared state, with no program or meter model at
    // work, so that its readings and times are known beforehand.
    BenchFile file = BenchFile::open(Board::m517, place_, BenchUse::program, "m517trim");
    SharedBench& state = file.state();
    made = state.header.made_at;
    // The first number is the reading in units of the fourth decimal, the second the trimmer's
    // position, and the last whether as found was stamped again: {-12, 3, 1, 1} on channel 1 shows
    // below as -0.0012 V at position 3, restamped.
    state.record[0][0].as_found = {49'977, 0, 1, 0};
    state.record[0][0].found_at = made;
    state.record[1][1].as_found = {-12, 3, 1, 1};
    state.record[1][1].found_at = made + 1'000;
    state.record[1][1].as_left = {0, 4, 1, 0};
    state.record[1][1].left_at = made + 1'000;
    state.record[2][2].as_left = {40'000, -7, 1, 0};
    // A reading without a time: the dump gives it as null and the report as "no time", never as a
    // date.
    state.record[2][2].left_at = no_time;
  }
  const auto record = dump()["record"];
  // States without a reading are left out, and a side without one is null. The three entries cover
  // as found alone, both sides, and as left alone.
  EXPECT_EQ(record, nlohmann::json::parse(R"([
      {"channel": 0, "state": "unipolar", "trimmer": "VR1-2", "target": "4.9988 V",
       "as_found": {"reading": "4.9977 V", "trimmer_position": 0, "at": ")" +
                                          *utc_text(made) + R"(", "restamped": false},
       "as_left": null},
      {"channel": 1, "state": "bipolar", "trimmer": "VR2-1", "target": "0.0000 V",
       "as_found": {"reading": "-0.0012 V", "trimmer_position": 3, "at": ")" +
                                          *utc_text(made + 1'000) + R"(", "restamped": true},
       "as_left": {"reading": "0.0000 V", "trimmer_position": 4, "at": ")" +
                                          *utc_text(made + 1'000) + R"(", "restamped": false}},
      {"channel": 2, "state": "current_loop", "trimmer": "VR3-3", "target": "4.0000 mA",
       "as_found": null,
       "as_left": {"reading": "4.0000 mA", "trimmer_position": -7, "at": null,
                   "restamped": false}}])"));

  const Outcome report = run({"--board", "m517", "--report"});
  EXPECT_EQ(report.status, 1);
  // Finds a row by its beginning, just after a line break, and returns it without the break at its
  // end. If there is none it gives an empty string, which fails the starts_with checks and prints
  // the report.
  const auto row_of = [&report](const std::string& start) {
    const std::size_t at = report.out.find("\n" + start);
    return at == std::string::npos
               ? std::string()
               : report.out.substr(at + 1, report.out.find('\n', at + 1) - at - 1);
  };
  EXPECT_TRUE(row_of(" 0  unipolar")
                  .starts_with(" 0  unipolar      VR1-2    4.9988 V    4.9977 V  "
                               "     +0  " +
                               *utc_text(made) + "   -  "))
      << report.out;
  // The star after the time marks as found as stamped again; the note at the report's end explains
  // it.
  EXPECT_TRUE(row_of(" 1  bipolar")
                  .starts_with(" 1  bipolar       VR2-1    0.0000 V    -0.0012 V      +3  " +
                               *utc_text(made + 1'000) + "*  0.0000 V "))
      << report.out;
  // With no as found there is a single dash, and the 45 spaces hold the columns, so that as left
  // stays under its heading.
  EXPECT_TRUE(row_of(" 2  current_loop")
                  .starts_with(" 2  current_loop  VR3-3    4.0000 mA   -" + std::string(45, ' ') +
                               "4.0000 mA      -7  no time  "))
      << report.out;
  EXPECT_TRUE(
      report.out.ends_with("* as found, stamped again with as left's time: the clock went back\n"))
      << report.out;
}

// As found stamped an hour ahead, as by a clock set back since: the next reading stamps it again
// with its own time, and the command says so.
TEST_F(BenchviewCommandTest, AReadingThatStampsAsFoundAgainIsTold) {
  {
    BenchFile file = BenchFile::open(Board::m517, place_, BenchUse::program, "m517trim");
    SimulatedBench program(std::move(file));
    testing::write_all(program, testing::m517_unipolar_step(15, 255));
    // One hour in milliseconds. With as found in the future, the next reading would seem older
    // than the first one, which is the mark of a clock that was set back.
    store(program.state().record[0][0].found_at, wall_clock_milliseconds() + 60 * 60 * 1000);
  }
  // The turn makes the program's routed state read anew, and that reading brings about the new
  // stamp; the command still succeeds.
  const Outcome turned = run({"--board", "m517", "--set", "VR1-2+=5"});
  EXPECT_EQ(turned.status, 0);
  EXPECT_EQ(turned.errors,
            "benchview: the clock went back: VR1-2's as found is stamped again with its as left's "
            "time\n");
  const auto record = dump()["record"][0];
  EXPECT_EQ(record["as_found"]["restamped"], true);
  // The two times are made equal, so as found no longer stands after as left.
  EXPECT_EQ(record["as_found"]["at"], record["as_left"]["at"]);
  // The state was already marked when this command began, and only marks that it adds itself are
  // told.
  EXPECT_EQ(run({"--board", "m517", "--set", "VR1-2+=5"}).errors, "") << "told once";
}

// What the program's loopback test read, for a script: each failing line and which way.
TEST_F(BenchviewCommandTest, TheDumpTellsTheLastLoopbackTestsVerdict) {
  // Before any test has run, the stage says so, and an empty list of failures is not taken for a
  // pass.
  EXPECT_EQ(dump("m539")["digital_io"]["loopback_test"],
            nlohmann::json::parse(R"({"stage": "none", "lines_failed": []})"));
  {
    BenchFile file = BenchFile::open(Board::m539, place_, BenchUse::program, "M-539");
    SimulatedBench program(std::move(file));
    // Port 720 is the first input byte of the M-539 and 721 the second, so these become
    // input1.bit3 held at 1 and input2.bit0 held at 0. They are stuck before the pass, which has
    // to read them that way.
    program.stick_input_bit(720, 3, true);
    program.stick_input_bit(721, 0, false);
    testing::loopback_pass(program);
  }
  // Comes from the file after the program has closed it, so the verdict was kept there and not
  // worked out by the dump's own reading of the lines.
  EXPECT_EQ(dump("m539")["digital_io"]["loopback_test"], nlohmann::json::parse(R"({
      "stage": "done", "lines_failed": [{"line": "input1.bit3", "failure": "stuck1"},
                                        {"line": "input2.bit0", "failure": "stuck0"}]})"));
  ASSERT_EQ(run({"--board", "m539", "--reset"}).status, 0);
  EXPECT_EQ(dump("m539")["digital_io"]["loopback_test"]["stage"], "none") << "as found";
}

// The bipolar state routed with the jumper at unipolar: the meter reads 2.4994 V whatever the
// trimmer does, so no turn is offered, and the state is not on target until the jumper moves.
TEST_F(BenchviewCommandTest, NoTurnIsOfferedWhereTheJumperIsWrong) {
  // Stays open, so the state routed below is what the program asks for until the test ends.
  BenchFile file = BenchFile::open(Board::m517, place_, BenchUse::program, "m517trim");
  SimulatedBench program(std::move(file));
  testing::write_all(program, testing::m517_bipolar_step(8, 0));
  const auto asks = dump()["program_asks"];
  EXPECT_EQ(asks["reading"], "2.4994 V");
  // The target is 0.0000 V, so all of the 2.4994 V counts, in digits of 0.0001 V.
  EXPECT_EQ(asks["off_by_digits"], 24994);
  EXPECT_EQ(asks["jumper_fits"], false);
  EXPECT_EQ(asks["fine_steps"], nullptr);
  // Given even though no turn is: it says where the trimmer must stand once the jumper is right.
  EXPECT_EQ(asks["band"], nlohmann::json::parse("[-1272, -1268]"));

  // The middle of the band, set as a position and not as a turn, as none is offered.
  ASSERT_EQ(run({"--board", "m517", "--set", "VR1-1=-1270"}).status, 0);
  const auto turned = dump();
  EXPECT_EQ(turned["program_asks"]["reading"], "2.4994 V") << "unchanged";
  EXPECT_EQ(turned["program_asks"]["fine_steps"], nullptr);
  // The same state gets two verdicts here. What the program asks is judged as the board now
  // stands, with the wrong jumper; the status entry is judged as if the jumper fitted.
  EXPECT_EQ(turned["program_asks"]["on_target"], false);
  EXPECT_EQ(turned["status"][1]["on_target"], true) << "with the jumper that the state needs";
  const Outcome report = run({"--board", "m517", "--report"});
  // The report follows what the program sees, so the wrong jumper is enough for status 1.
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.out.find("VR1-1    0.0000 V"), std::string::npos);
  EXPECT_NE(report.out.find("  no, move the jumper first\n"), std::string::npos) << report.out;

  // Every other state trimmed by the turns the status gives: the one the program asks for with
  // the wrong jumper still keeps the board off target.
  for (int round = 0; round < 3; ++round) {
    // Dumped afresh in each round, so that a state still off after one turn gets a new one worked
    // out from where it now stands.
    const nlohmann::json bench = dump();
    for (const auto& status : bench["status"]) {
      // Compared with false, so a null verdict would be passed over, and so is channel 0's bipolar
      // state, which its entry already calls on target.
      if (status["on_target"] == false) {
        const int steps = status["fine_steps"];
        const std::string turn = status["trimmer"].get<std::string>() + (steps < 0 ? "-=" : "+=") +
                                 std::to_string(std::abs(steps));
        ASSERT_EQ(run({"--board", "m517", "--set", turn.c_str()}).status, 0) << turn;
      }
    }
  }
  const Outcome all_but_one = run({"--board", "m517", "--report"});
  EXPECT_EQ(all_but_one.status, 1);
  // The trimmers are all right by now, so the one state missing is the routed one with its jumper
  // at unipolar.
  EXPECT_TRUE(all_but_one.out.starts_with("M-517: 17 of 18 states on target\n")) << all_but_one.out;

  // Moving the jumper is all that is left to do: the trimmer was put in its band above, although
  // its reading could not show it then.
  ASSERT_EQ(run({"--board", "m517", "--set", "ch0.jumper=bipolar"}).status, 0);
  EXPECT_EQ(dump()["program_asks"]["on_target"], true);
  const Outcome on_target = run({"--board", "m517", "--report"});
  EXPECT_EQ(on_target.status, 0);
  EXPECT_TRUE(on_target.out.starts_with("M-517: 18 of 18 states on target\n")) << on_target.out;
  EXPECT_EQ(on_target.out.find("move the jumper"), std::string::npos);
}

}  // namespace
}  // namespace trimbench

namespace trimbench {
namespace {

// What each role reads: the simulated bench's own meters unless told; a real board only the
// meters given; one address may serve both roles.
TEST_F(BenchviewCommandTest, TheMetersAreTheBenchsOwnUnlessGivenAndARealBoardHasOnlyThoseGiven) {
  // A role given as nullopt has no meter at all, which differs from "sim", the simulated bench's
  // own.
  const struct {
    std::vector<const char*> words;
    BenchKind kind;
    std::optional<std::string> dvm;
    std::optional<std::string> dam;
  } cases[] = {
      {{}, BenchKind::simulated, "sim", "sim"},
      {{"--dvm", "tcp-raw/127.0.0.1/5025"}, BenchKind::simulated, "tcp-raw/127.0.0.1/5025", "sim"},
      {{"--real"}, BenchKind::real_board, std::nullopt, std::nullopt},
      {{"--real", "--dvm", "tcp-raw/10.0.0.5/5025", "--dam", "tcp-raw/10.0.0.5/5025"},
       BenchKind::real_board,
       "tcp-raw/10.0.0.5/5025",
       "tcp-raw/10.0.0.5/5025"},
      {{"--real", "--dam", "/dev/ttyUSB0:serialcomm=9600/8n1"},
       BenchKind::real_board,
       std::nullopt,
       "/dev/ttyUSB0:serialcomm=9600/8n1"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> arguments{"benchview", "--board", "m539"};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(::testing::PrintToString(arguments));
    std::ostringstream out;
    std::ostringstream errors;
    // Parsed without run, which takes scripted commands only; these ask for the live view, and the
    // parse opens neither a bench nor a meter.
    const ParsedCommand command = parse_benchview_command(arguments, out, errors);
    ASSERT_TRUE(command.request) << errors.str();
    EXPECT_FALSE(command.request->scripted());
    EXPECT_EQ(command.request->kind, c.kind);
    // Turns the address back into its text, so that it can be compared with the words of the case,
    // and keeps none as none.
    const auto text = [](const std::optional<MeterAddress>& address) {
      return address ? std::optional(address_text(*address)) : std::nullopt;
    };
    EXPECT_EQ(text(command.request->meters.dvm), c.dvm);
    EXPECT_EQ(text(command.request->meters.dam), c.dam);
  }
}

// A real board's file, dumped and reported: what the program wrote, and the record that the real
// meters' settled readings made, with their times and meters; no model.
TEST_F(BenchviewCommandTest, ARealBoardIsDumpedAndReportedFromItsRealReadings) {
  const BenchName real{Board::m517, BenchKind::real_board};
  std::uint64_t made = 0;
  {
    // Opened for a view, not a program, since the readings of a real board are recorded by
    // benchview's side.
    BenchFile file = BenchFile::open(real, place_, BenchUse::view, "benchview");
    made = file.state().header.made_at;
    // Used only to put the program's port writes into the file, where the dump finds the code and
    // the routing.
    SimulatedBench writes(file.state());
    testing::write_all(writes, testing::m517_unipolar_step(15, 255));
    const auto unipolar = CalibrationState::unipolar_voltage;
    // The first reading becomes as found and, a minute later, the second becomes as left. The
    // number counts units of 0.0001 V, so 49977 is 4.9977 V.
    record_real_reading(file.state(), {0, unipolar, 49977, "HP,34401A,3146A12345", made + 1'000});
    record_real_reading(file.state(), {0, unipolar, 49988, "HP,34401A,3146A12345", made + 61'000});
  }
  const std::string found_at = *utc_text(made + 1'000);
  const std::string left_at = *utc_text(made + 61'000);
  const Outcome dumped = run({"--board", "m517", "--real", "--dump"});
  ASSERT_EQ(dumped.status, 0) << dumped.errors;
  const nlohmann::json json = nlohmann::json::parse(dumped.out);
  EXPECT_EQ(json["kind"], "real_board");
  // Holds no reading, verdict or turn, unlike the simulated bench's: the file knows what was
  // written to the ports, not what the board does with it.
  EXPECT_EQ(json["program_asks"], nlohmann::json::parse(R"({"channel": 0, "state": "unipolar",
      "trimmer": "VR1-2", "meter": "DVM", "code": 4095, "target": "4.9988 V"})"));
  EXPECT_EQ(json["record"], nlohmann::json::parse(R"([{"channel": 0, "state": "unipolar",
      "trimmer": "VR1-2", "target": "4.9988 V",
      "as_found": {"reading": "4.9977 V", "at": ")" +
                                                  found_at + R"(",
                   "meter": "HP,34401A,3146A12345"},
      "as_left": {"reading": "4.9988 V", "at": ")" +
                                                  left_at + R"(",
                  "meter": "HP,34401A,3146A12345"}}])"));
  // These parts come from the simulation's model, and to print them for a real board would be to
  // claim what nobody has measured.
  for (const char* model : {"reference", "status", "meters", "digital_io"}) {
    EXPECT_FALSE(json.contains(model)) << model;
  }
  EXPECT_EQ(json["channels"][0], nlohmann::json::parse(R"({"channel": 0, "code": 4095})"));

  const Outcome report = run({"--board", "m517", "--real", "--report"});
  // One state out of 18 has been read and is on target; a state without a reading counts against
  // the board.
  EXPECT_EQ(report.status, 1) << "17 states not read";
  std::istringstream rows(report.out);
  std::string row;
  // Compared as plain text, for the rows of a real board carry no times; those stand in a list of
  // their own at the end.
  const std::string expected[] = {
      "the real M-517 board: 1 of 18 states on target as left",
      "CH  STATE         TRIMMER  TARGET      AS FOUND    AS LEFT     ON TARGET AS LEFT",
      " 0  unipolar      VR1-2    4.9988 V    4.9977 V    4.9988 V    yes",
      " 0  bipolar       VR1-1    0.0000 V    -           -           not read",
  };
  for (const std::string& line : expected) {
    ASSERT_TRUE(std::getline(rows, row));
    EXPECT_EQ(row, line);
  }
  EXPECT_TRUE(report.out.ends_with(
      "\nEach reading's time (UTC) and meter:\n"
      "0 unipolar: as found " +
      found_at + " by HP,34401A,3146A12345; as left " + left_at + " by HP,34401A,3146A12345\n"))
      << report.out;

  // --reset on a real board starts its record afresh, and changes nothing the program wrote.
  EXPECT_EQ(run({"--board", "m517", "--real", "--reset"}).status, 0);
  const nlohmann::json after =
      nlohmann::json::parse(run({"--board", "m517", "--real", "--dump"}).out);
  EXPECT_EQ(after["record"], nlohmann::json::array());
  EXPECT_EQ(after["channels"][0]["code"], 4095);
  // Compared with the dump taken before the reset, so the port writes have to survive it
  // unchanged.
  EXPECT_EQ(after["last_writes"], json["last_writes"]);
}

// Each reading off target as left tells how far and which way.
TEST_F(BenchviewCommandTest, ARealBoardsReportSaysHowFarOffEachStateWasLeft) {
  const BenchName real{Board::m539, BenchKind::real_board};
  {
    BenchFile file = BenchFile::open(real, place_, BenchUse::view, "benchview");
    // One reading serves as both as found and as left. 40012 is 4.0012 mA against a target of
    // 4.0000 mA, hence 12 digits high; channel 7's loop trimmer is VR8-3.
    record_real_reading(file.state(), {7, CalibrationState::current_loop, 40012, "HP,34401A,1", 1});
    // The bipolar target is zero, so -3 is three digits low; the report gives the size and puts
    // the sign into words.
    record_real_reading(file.state(), {2, CalibrationState::bipolar_voltage, -3, "HP,34401A,1", 1});
  }
  const Outcome report = run({"--board", "m539", "--real", "--report"});
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.out.find(" 7  current_loop  VR8-3    4.0000 mA   4.0012 mA   4.0012 mA   no, 12 "
                            "digits high\n"),
            std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find(" 2  bipolar       VR3-1    0.0000 V    -0.0003 V   -0.0003 V   no, 3 "
                            "digits low\n"),
            std::string::npos)
      << report.out;
}

}  // namespace
}  // namespace trimbench
