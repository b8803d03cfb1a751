/*
 * Runs benchmeter and talks to it over TCP, over pseudo-terminals, through its control lines and
 * on its command line. ServedBench keeps a bench file that the test writes to and the meter reads,
 * so expected readings come from the same record the meter uses. Tables of parameters cover the
 * injected faults and the refused starts. A second group tests the client's USBTMC link against a
 * socket served by a thread of the test itself. The last tests read the meter with sigrok-cli and
 * are skipped where it cannot run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_file.h"
#include "bench/jig.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "benchmeter/meter_faults.h"
#include "benchmeter/scpi_instrument.h"
#include "benchmeter/testing/served_meter.h"
#include "meters/meter_error.h"
#include "meters/meter_source.h"
#include "meters/scpi_meter.h"
#include "meters/testing/manual_timing.h"
#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = testing::meter_patience;
// Read at once, as a bench program that sets no trigger delay does.
constexpr std::chrono::milliseconds no_pause{0};
using testing::LineReader;
using testing::Process;

// benchmeter serving a bench that the test drives as a program does.
class ServedBench {
 public:
  // Port 0 lets the system pick a free port, so that tests running side by side do not collide.
  // The port really used is known from what the meter tells, which is why place and place_text ask
  // the meter and not these arguments.
  explicit ServedBench(std::vector<std::string> places = {"tcp-raw/127.0.0.1/0"},
                       Board board = Board::m517)
      : bench_(BenchFile::open(board, {home_.path(), "trimbench"}, BenchUse::program, "m517trim")),
        meter_(home_, board, places) {}

  SimulatedBench& bench() { return bench_; }
  const testing::TempDir& home() const { return home_; }
  MeterAddress place(std::size_t i = 0) const { return parse_meter_address(meter_.place(i)); }
  std::string place_text(std::size_t i = 0) const { return meter_.place(i); }

  // Switches a fault and waits for the meter to say it has.
  std::string control(const std::string& line) { return meter_.control(line); }

  // The next line the meter tells.
  std::string said() { return meter_.said(); }

  // Readings are compared as text, so that the digits shown must agree and not the last bits of a
  // double that has been through a decimal reply.
  std::string bench_reading(Meter meter) {
    return reading_text(read_meter(bench_.state(), meter).reading);
  }

 private:
  // The order counts: the bench file lies in this directory and is opened before the meter starts
  // on it. Destruction runs the other way, so the meter ends first and the directory goes last.
  testing::TempDir home_;
  SimulatedBench bench_;
  testing::ServedMeter meter_;
};

// The address text is the name by which errors call the meter. The timing can be replaced so that
// a test decides when a time limit comes due.
LinkSettings settings_for(const MeterAddress& address, Timing& timing = real_timing()) {
  return {address_text(address), timing};
}

TEST(Benchmeter, ServesWhatTheJigRoutesToEachMeterInVoltsAndMilliamperes) {
  ServedBench served;
  testing::write_all(served.bench(), testing::m517_unipolar_step(15, 255));
  ConnectedMeter connected = connect_meter(served.place(), settings_for(served.place()));
  EXPECT_EQ(connected.identity, (ScpiIdentity{"HP", "34401A", "0", "11-5-2"}));
  connected.meter.configure(Quantity::dc_voltage, no_pause);
  EXPECT_EQ(reading_text(connected.meter.read()), served.bench_reading(Meter::dvm));
  // The line above would pass if both sides were wrong alike, so the figure itself is fixed here:
  // code 4095 on the unipolar output reads 4.9977 V.
  EXPECT_EQ(served.bench_reading(Meter::dvm), "4.9977");
  testing::write_all(served.bench(), testing::m517_loop_step(0, 0));
  connected.meter.configure(Quantity::dc_current, no_pause);
  EXPECT_EQ(reading_text(connected.meter.read()), served.bench_reading(Meter::dam));
  // Only the code moves, from 0 to 2048. The meter is not set up again, so its next reading has to
  // follow the bench by itself.
  testing::write_all(served.bench(), testing::m517_loop_step(8, 0));
  EXPECT_EQ(reading_text(connected.meter.read()), served.bench_reading(Meter::dam));
}

TEST(Benchmeter, ReadsNothingConnectedAsZero) {
  ServedBench served;
  ConnectedMeter connected = connect_meter(served.place(), settings_for(served.place()));
  connected.meter.configure(Quantity::dc_voltage, no_pause);
  EXPECT_EQ(connected.meter.read(), 0);
}

// A fault, switched before the client connects or once it has set the meter up, and what the
// client then says; over TCP, or over a serial line, one side of a pseudo-terminal.
struct Fault {
  const char* name;
  const char* control;
  // Tells in which step the fault shows: switched before connecting it meets the identification
  // and the setup, switched later it meets only the reading.
  bool before_connecting;
  bool on_the_clock;  // the time limit comes due only when the test says
  const char* says;   // nothing for a reading as sound as without the fault
  const char* serve = "tcp-raw/127.0.0.1/0";
};

class BenchmeterFault : public ::testing::TestWithParam<Fault> {};

TEST_P(BenchmeterFault, TheClientSaysWhatWentWrongInOneLine) {
  const Fault& fault = GetParam();
  ServedBench served({fault.serve});
  testing::write_all(served.bench(), testing::m517_unipolar_step(15, 255));
  testing::ManualTiming manual;
  // Manual timing is for the faults that end in a time limit, so that the test need not sit
  // through the 2 s; the others run on the real clock.
  Timing& timing = fault.on_the_clock ? static_cast<Timing&>(manual) : real_timing();
  const std::string meter = served.place_text();
  if (fault.before_connecting) {
    // The answer is awaited before the client connects, so the fault is certain to be in force for
    // its first exchange.
    EXPECT_TRUE(served.control(fault.control).starts_with("benchmeter: faults: "));
  }
  std::string said;
  try {
    ConnectedMeter connected = connect_meter(served.place(), settings_for(served.place(), timing));
    connected.meter.configure(Quantity::dc_voltage, no_pause);
    if (!fault.before_connecting) {
      EXPECT_TRUE(served.control(fault.control).starts_with("benchmeter: faults: "));
    }
    // Under manual timing the read blocks until this thread lets its time limit expire, so it
    // needs a thread of its own.
    std::future<double> reading =
        std::async(std::launch::async, [&] { return connected.meter.read(); });
    if (fault.on_the_clock) {
      EXPECT_TRUE(manual.expire_wait());
    }
    // An error thrown on the reading thread is thrown again here, inside the try block, so faults
    // in the reading and faults in the setup end in the same handler.
    const double value = reading.get();
    EXPECT_EQ(fault.says, nullptr) << "read " << value;
    EXPECT_EQ(reading_text(value), served.bench_reading(Meter::dvm));
  } catch (const MeterError& error) {
    said = error.what();
    // Fatal, because the replacement below cannot work on a null text. A null stands for a case in
    // which the client should have read soundly.
    ASSERT_NE(fault.says, nullptr) << said;
    // The port or the pseudo-terminal's name differs from run to run, so the table writes METER
    // where the address belongs.
    EXPECT_EQ(said, std::regex_replace(fault.says, std::regex("METER"), meter));
  }
}

// The client's limit is 2 s, so a delay of 5000 ms fails and one of 300 ms passes. Garbage gives
// two different messages: switched on after the setup it spoils the reading, switched on before
// connecting it spoils the answer to *IDN?, where without a comma it counts as 1 field. The queued
// errors are switched on before connecting because the client asks for errors only after a setup
// command.
INSTANTIATE_TEST_SUITE_P(
    Faults, BenchmeterFault,
    ::testing::Values(
        Fault{"SlowBeyondTheLimit", "slow 5000", false, true, "no answer from METER for 2 s"},
        Fault{"Silent", "silent", false, true, "no answer from METER for 2 s"},
        Fault{"DroppedConnection", "drop", false, false, "METER: the meter closed the connection"},
        Fault{"Garbage", "garbage", false, false,
              "METER reads \"\\x7f#\\x01~?\\xff@!\", which is not a finite decimal number"},
        Fault{"EndlessLine", "endless", false, false, "METER sent a line longer than 4096 bytes"},
        Fault{"GarbageIdentity", "garbage", true, false,
              "METER answers *IDN? with 1 field, not the 4 of maker, model, serial and firmware: "
              "\"\\x7f#\\x01~?\\xff@!\""},
        Fault{"ErrorInTheQueue", "error", true, false,
              "METER reports error -330,\"Self-test failed\" after CONF:VOLT:DC 10,0.0001"},
        Fault{"ErrorOfItsOwn", "error -222 Data out of range", true, false,
              "METER reports error -222,\"Data out of range\" after CONF:VOLT:DC 10,0.0001"},
        Fault{"SplitReply", "split", true, false, nullptr},
        Fault{"SlowWithinTheLimit", "slow 300", true, false, nullptr}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A serial line has no connection to close: a dropped one is a pulled cable, that answers
// nothing.
INSTANTIATE_TEST_SUITE_P(
    SerialFaults, BenchmeterFault,
    ::testing::Values(
        Fault{"SlowBeyondTheLimit", "slow 5000", false, true, "no answer from METER for 2 s",
              "pty"},
        Fault{"Silent", "silent", false, true, "no answer from METER for 2 s", "pty"},
        Fault{"PulledCable", "drop", false, true, "no answer from METER for 2 s", "pty"},
        Fault{"Garbage", "garbage", false, false,
              "METER reads \"\\x7f#\\x01~?\\xff@!\", which is not a finite decimal number", "pty"},
        Fault{"EndlessLine", "endless", false, false, "METER sent a line longer than 4096 bytes",
              "pty"},
        Fault{"GarbageIdentity", "garbage", true, false,
              "METER answers *IDN? with 1 field, not the 4 of maker, model, serial and firmware: "
              "\"\\x7f#\\x01~?\\xff@!\"",
              "pty"},
        Fault{"ErrorInTheQueue", "error", true, false,
              "METER reports error -330,\"Self-test failed\" after CONF:VOLT:DC 10,0.0001", "pty"},
        Fault{"SplitReply", "split", true, false, nullptr, "pty"},
        Fault{"SlowWithinTheLimit", "slow 300", true, false, nullptr, "pty"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  // The text after the program's name; the test adds the name in front and the line end behind,
  // and allows no other output.
  const char* says;
};

class BenchmeterStart : public ::testing::TestWithParam<Refusal> {};

TEST_P(BenchmeterStart, IsRefusedInOneLineWithStatus2) {
  testing::TempDir home;
  Process meter(BENCHMETER_PATH, GetParam().arguments, home);
  // The output is read to its end before the wait, since a child that fills a pipe nobody reads
  // would never finish. It takes in standard error, where refusals are written.
  const std::string output = meter.output().rest();
  const int status = meter.wait();
  // Ending by a signal is told apart from ending with a status; 2 is the status for a meter that
  // could not start.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(output, "benchmeter: " + std::string(GetParam().says) + "\n");
}

// The cases fail at different depths: at the command line's parser, at the program's own checks of
// identity and place, and on opening the device. /dev/null can be opened but has no terminal
// settings, so it is refused one step later than the path that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BenchmeterStart,
    ::testing::Values(
        Refusal{"NoBoard", {}, "--board is required"},
        Refusal{"Identity",
                {"--board", "m517", "--identity", "HP,34401A"},
                "--identity \"HP,34401A\" needs MAKER,MODEL,SERIAL,FIRMWARE in printable ASCII, "
                "maker and model not empty"},
        Refusal{"HostName",
                {"--board", "m517", "--serve", "tcp-raw/localhost/0"},
                "cannot serve on tcp-raw/localhost/0: the host must be an IP address (Name or "
                "service not known)"},
        Refusal{"Usbtmc",
                {"--board", "m517", "--serve", "/dev/usbtmc0"},
                "cannot serve on \"/dev/usbtmc0\": give tcp-raw/ADDRESS/PORT, "
                "DEVICE:serialcomm=BAUD/8n1 or pty"},
        Refusal{"NoSerialLine",
                {"--board", "m517", "--serve", "/nonexistent:serialcomm=9600/8n1"},
                "/nonexistent:serialcomm=9600/8n1: cannot open /nonexistent: No such file or "
                "directory"},
        Refusal{"NotASerialLine",
                {"--board", "m517", "--serve", "/dev/null:serialcomm=9600/8n1"},
                "/dev/null:serialcomm=9600/8n1: /dev/null is no serial line: Inappropriate ioctl "
                "for device"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(Benchmeter, TellsItsHelpAndVersionAndEnds) {
  testing::TempDir home;
  Process help(BENCHMETER_PATH, {"--help"}, home);
  const std::string text = help.output().rest();
  // The fault words in the help are fixed text in the program, so this notices when one of them is
  // dropped or renamed there.
  EXPECT_NE(text.find("slow MS, silent, drop, garbage, split, endless, error [CODE TEXT], normal"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("The manual: man benchmeter\n"), std::string::npos) << text;
  EXPECT_EQ(help.wait(), 0);
  Process version(BENCHMETER_PATH, {"--version"}, home);
  EXPECT_TRUE(version.output().rest().starts_with("benchmeter (trimbench) "));
  EXPECT_EQ(version.wait(), 0);
}

TEST(Benchmeter, RefusesAPortInUse) {
  ServedBench served;
  // The second meter gets the first one's home and its real port. The bench therefore opens as it
  // did for the first, and the address is what stops it.
  Process second(BENCHMETER_PATH, {"--board", "m517", "--serve", served.place_text()},
                 served.home());
  const std::string output = second.output().rest();
  EXPECT_EQ(output,
            "benchmeter: cannot serve on " + served.place_text() + ": Address already in use\n");
  const int status = second.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

TEST(Benchmeter, SkipsACommandLineTooLongAndGoesOnWithTheNext) {
  ServedBench served;
  const std::unique_ptr<ScpiLink> link = open_link(served.place(), settings_for(served.place()));
  // The whole line is dropped, the part after the semicolon included; if *IDN? were still carried
  // out, its answer would come first and be taken for the later query's.
  link->command(std::string(5000, 'A') + ";*IDN?");
  link->command(std::string(4097, '*'));
  // The longest line still accepted: 4096 characters, with the carriage return not counted. It is
  // blank and adds no error, so the queue below holds just two, one for each line that was too
  // long.
  link->command(std::string(4096, ' ') + "\r");
  EXPECT_EQ(link->query("*IDN?"), std::string(default_identity));
  EXPECT_EQ(link->query("SYST:ERR?"), "-100,\"Command error\"");
  EXPECT_EQ(link->query("SYST:ERR?"), "-100,\"Command error\"");
  EXPECT_EQ(link->query("SYST:ERR?"), "+0,\"No error\"");
}

TEST(Benchmeter, PutsAnErrorInTheQueueAtOnceAndAfterEverySetup) {
  ServedBench served;
  const std::unique_ptr<ScpiLink> link = open_link(served.place(), settings_for(served.place()));
  EXPECT_EQ(served.control("error -222 Data out of range"),
            "benchmeter: faults: error -222,\"Data out of range\" in the queue after every setup");
  // The error is there without any setup having been sent. Asking takes it out of the queue, and
  // the next setup puts it back until the fault is switched off.
  EXPECT_EQ(link->query("SYST:ERR?"), "-222,\"Data out of range\"");
  EXPECT_EQ(link->query("SYST:ERR?"), "+0,\"No error\"");
  link->command("CONF:CURR:DC");
  EXPECT_EQ(link->query("SYST:ERR?"), "-222,\"Data out of range\"");
  served.control("normal");
  link->command("CONF:CURR:DC");
  EXPECT_EQ(link->query("SYST:ERR?"), "+0,\"No error\"");
}

// A reading waits out the trigger delay and is taken after it, as the bench stands then; what
// was asked after it is answered after it.
TEST(Benchmeter, TakesAReadingOnceItsTriggerDelayHasPassed) {
  ServedBench served;
  const std::unique_ptr<ScpiLink> link = open_link(served.place(), settings_for(served.place()));
  const std::unique_ptr<ScpiLink> probe = open_link(served.place(), settings_for(served.place()));
  link->command("TRIG:DEL 1");
  EXPECT_EQ(link->query("TRIG:DEL?"), "+1.00000000E+00");
  // Sent as a command so that the client does not wait for the reply, which is due only after the
  // 1 s delay.
  link->command("READ?");
  // The meter reads every client's lines as they come: once it has answered the probe, it has
  // the READ? sent before, and waits out its delay.
  EXPECT_EQ(probe->query("*OPC?"), "1");
  // Until now nothing was routed to the voltmeter, so a reading taken when READ? came in would be
  // 0. The 4.9977 below can only come from the end of the delay.
  testing::write_all(served.bench(), testing::m517_unipolar_step(15, 255));
  // The first line back is READ?'s, then *OPC?'s.
  EXPECT_EQ(link->query("*OPC?"), "+4.99770000E+00");
  EXPECT_EQ(link->query("SYST:ERR?"), "1");
  // The replies run one behind: this line answers the SYST:ERR? before it, and the answer to this
  // one is left unread.
  EXPECT_EQ(link->query("SYST:ERR?"), "+0,\"No error\"");
}

TEST(Benchmeter, TellsEachControlLineWhatItChangedOrWhy) {
  ServedBench served;
  EXPECT_EQ(served.control("slow 300"), "benchmeter: faults: answers 300 ms late");
  // Faults add up: splitting joins the delay already set, and normal ends both.
  EXPECT_EQ(served.control("split"), "benchmeter: faults: answers 300 ms late, answers in pieces");
  EXPECT_EQ(served.control("slow 70000"),
            "benchmeter: \"slow 70000\" needs the delay in milliseconds, 1 to 60000: slow 300");
  EXPECT_EQ(served.control("normal"), "benchmeter: faults: none");
  EXPECT_TRUE(served.control("help").starts_with("benchmeter: slow MS (replies MS ms late"));
  // One length is just over the limit and one far over. Each must give exactly one answer, and the
  // command that follows must be read as a new line and not as the tail of the long one.
  for (const std::size_t length : {std::size_t{4097}, std::size_t{10000}}) {
    EXPECT_EQ(served.control(std::string(length, 's')),
              "benchmeter: a control line longer than 4096 bytes is refused");
  }
  EXPECT_EQ(served.control("silent"), "benchmeter: faults: answers nothing");
}

// Waits on the source's descriptor, within patience, for a sample of the kind.
std::optional<MeterSample> sample_of(MeterSource& source, MeterSample::Kind kind) {
  const Clock::time_point deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    pollfd wanted{source.descriptor(), POLLIN, 0};
    // The wait is cut into pieces of at most a second so that the deadline is looked at again.
    // Samples of another kind are taken and dropped, and a failed poll gives up early with the
    // same empty result as running out of time.
    if (::poll(&wanted, 1, 1000) < 0) {
      return std::nullopt;
    }
    if (std::optional<MeterSample> sample = source.take(); sample && sample->kind == kind) {
      return sample;
    }
  }
  return std::nullopt;
}

TEST(Benchmeter, ASourceOnItsOwnThreadGivesFaultsAsSamplesAndComesBack) {
  ServedBench served;
  testing::write_all(served.bench(), testing::m517_unipolar_step(15, 255));
  ScpiMeterSource source(served.place(), Quantity::dc_voltage);
  const std::optional<MeterSample> reading = sample_of(source, MeterSample::Kind::reading);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading_text(reading->value), served.bench_reading(Meter::dvm));
  EXPECT_EQ(reading->identity->text(), "HP 34401A, serial 0");
  served.control("drop");
  // Readings taken before the connection was dropped are passed over on the way to the fault.
  const std::optional<MeterSample> fault = sample_of(source, MeterSample::Kind::fault);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->fault, served.place_text() + ": the meter closed the connection");
  // The same source is kept: it has to find its way back to the meter by itself once the fault is
  // gone.
  served.control("normal");
  testing::write_all(served.bench(), testing::m517_loop_step(0, 0));
  source.measure(Quantity::dc_current);
  std::optional<MeterSample> current;
  // Voltage readings made before the change may still be on their way, so they are skipped until
  // the first one in the new quantity. The loop also ends when no reading comes within the allowed
  // time.
  do {
    current = sample_of(source, MeterSample::Kind::reading);
  } while (current && current->quantity != Quantity::dc_current);
  ASSERT_TRUE(current);
  EXPECT_EQ(reading_text(current->value), served.bench_reading(Meter::dam));
}

TEST(Benchmeter, OpensABenchFileRemovedUnderItAfreshAndSaysSo) {
  ServedBench served;
  testing::write_all(served.bench(), testing::m517_unipolar_step(15, 255));
  ScpiMeterSource source(served.place(), Quantity::dc_voltage);
  const std::optional<MeterSample> before = sample_of(source, MeterSample::Kind::reading);
  ASSERT_TRUE(before);
  EXPECT_EQ(reading_text(before->value), "4.9977");
  // Removing the name does not disturb a file that is already open, so the meter could go on
  // reading the old bench. It looks at the file only when a reading is asked for, and the running
  // source is what keeps asking.
  ASSERT_EQ(::unlink((served.home().path() + "/trimbench/m517.bench").c_str()), 0);
  EXPECT_EQ(served.said(), "benchmeter: the bench file was removed; opened afresh");
  // The fresh bench routes nothing to the meter.
  std::optional<MeterSample> after;
  // Readings of the old bench may still be waiting in the source, so the loop goes on until one
  // shows 0, as a meter with nothing connected does.
  do {
    after = sample_of(source, MeterSample::Kind::reading);
  } while (after && after->value != 0);
  EXPECT_TRUE(after);
}

TEST(Benchmeter, EndsASourceAtOnceWhileItsMeterIsSilent) {
  ServedBench served;
  std::optional<ScpiMeterSource> source;
  source.emplace(served.place(), Quantity::dc_voltage);
  // Waiting for a first reading makes sure that the source is connected and set up, so the silence
  // catches it in the middle of its measuring.
  ASSERT_TRUE(sample_of(*source, MeterSample::Kind::reading));
  served.control("silent");
  // Ending waits for no time limit: a test that hangs here fails by its own limit.
  source.reset();
}

TEST(Benchmeter, ServesASerialLineThroughAPseudoTerminalInCrLf) {
  ServedBench served({"pty"});
  testing::write_all(served.bench(), testing::m517_bipolar_step(0, 0));
  const MeterAddress line = served.place();
  // Fatal, because the rest would prove nothing about serial lines if the place told were of
  // another kind.
  ASSERT_TRUE(std::holds_alternative<SerialAddress>(line)) << served.place_text();
  ConnectedMeter connected = connect_meter(line, settings_for(line));
  EXPECT_EQ(connected.identity.model, "34401A");
  connected.meter.configure(Quantity::dc_voltage, no_pause);
  EXPECT_EQ(reading_text(connected.meter.read()), served.bench_reading(Meter::dvm));
  served.control("split");
  EXPECT_EQ(reading_text(connected.meter.read()), served.bench_reading(Meter::dvm));
  // A client that has gone leaves the line as it was for the next.
  connected = connect_meter(line, settings_for(line));
  EXPECT_EQ(connected.identity.model, "34401A");
}

TEST(Benchmeter, ServesTcpAndASerialLineAtOnce) {
  ServedBench served({"tcp-raw/127.0.0.1/0", "pty"});
  testing::write_all(served.bench(), testing::m517_unipolar_step(15, 255));
  // The places keep the order in which they were asked for, TCP first and then the
  // pseudo-terminal. Both are open throughout and have to show the same bench.
  for (std::size_t i = 0; i < 2; ++i) {
    ConnectedMeter connected = connect_meter(served.place(i), settings_for(served.place(i)));
    connected.meter.configure(Quantity::dc_voltage, no_pause);
    EXPECT_EQ(reading_text(connected.meter.read()), served.bench_reading(Meter::dvm));
  }
}

// A stand-in for the kernel's usbtmc device, as a client opens it: each write is one message to
// the meter, and each read gives one whole reply, or fails with ETIMEDOUT once the device's time
// limit has passed without one. Its meter answers from a bench of its own.
class UsbtmcStandIn {
 public:
  // as_a_meter passes on the instrument's replies, never takes messages without replying, too_long
  // sends 5000 digits, without_end leaves out the final newline, garbage replaces the reply, and
  // failing_setups has the instrument queue an error after each setup.
  enum class Answers { as_a_meter, never, too_long, without_end, garbage, failing_setups };

  explicit UsbtmcStandIn(Answers answers) : answers_(answers) {
    // This and the writes to the bench come before the thread starts, so they need no lock.
    if (answers == Answers::failing_setups) {
      instrument_.fail_setups(MeterErrorEntry{-330, "Self-test failed"});
    }
    std::array<int, 2> ends{};
    // A SOCK_SEQPACKET socket keeps message bounds: one send is one receive, as with USBTMC. On a
    // byte stream two messages could run together, and a reply without its newline would have no
    // end.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()), 0);
    client_ = Descriptor(ends[0]);
    device_ = Descriptor(ends[1]);
    testing::write_all(bench_, testing::m539_unipolar_step(15, 255));
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown makes the thread's receive return, without which the join would wait for ever.
  // Once take_client has handed the client's end on, the thread ends when the new owner closes it,
  // so the link has to be destroyed before this object.
  ~UsbtmcStandIn() {
    ::shutdown(client_.get(), SHUT_RDWR);
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  UsbtmcStandIn(const UsbtmcStandIn&) = delete;
  UsbtmcStandIn& operator=(const UsbtmcStandIn&) = delete;

  Descriptor take_client() { return std::move(client_); }
  // Each message the device took, once the client has gone.
  const std::vector<std::string>& taken() {
    ::shutdown(client_.get(), SHUT_RDWR);
    // The serving thread fills the list without a lock, so it is joined before the list is read.
    // After that it is no longer joinable, and the destructor does not join it a second time.
    if (thread_.joinable()) {
      thread_.join();
    }
    return taken_;
  }
  std::string reading() { return reading_text(read_meter(bench_.state(), Meter::dvm).reading); }

  // What the client last asked the device's limit to be.
  static inline std::chrono::milliseconds limit_asked{0};
  // As the driver's ioctl: how long a read waits; a silent device's is cut short, so that the
  // test need not wait for it.
  static void set_limit(int device, std::chrono::milliseconds limit) {
    limit_asked = limit;
    // A cut limit is 1000 microseconds. Otherwise the one asked for is split into whole seconds
    // and the rest: 2000 ms becomes 2 s and 0 microseconds.
    const auto microseconds = cut_short ? 1000 : limit.count() * 1000;
    const timeval wait{static_cast<time_t>(microseconds / 1'000'000),
                       static_cast<suseconds_t>(microseconds % 1'000'000)};
    ASSERT_EQ(::setsockopt(device, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
  }
  // Static because set_limit is handed to the link as a plain function and has no object in which
  // to look.
  static inline bool cut_short = false;

 private:
  void serve() {
    std::array<char, 8192> message;
    for (;;) {
      const ssize_t got = ::recv(device_.get(), message.data(), message.size(), 0);
      // Zero means that the client's end was closed or shut down, the usual way for the thread to
      // finish.
      if (got <= 0) {
        return;
      }
      std::string_view line(message.data(), static_cast<std::size_t>(got));
      EXPECT_TRUE(line.ends_with('\n'));
      line.remove_suffix(1);
      taken_.emplace_back(line);
      std::optional<std::string> reply = instrument_.answer(line);
      // The instrument has taken the line even when the reply is held back. Commands that ask for
      // nothing have no reply and end here as well.
      if (!reply || answers_ == Answers::never) {
        continue;
      }
      // Only replies are replaced, so commands still work as usual. 5000 digits are more than the
      // 4096 bytes the client accepts in a line.
      std::string whole = answers_ == Answers::too_long  ? std::string(5000, '1')
                          : answers_ == Answers::garbage ? std::string("\x7f#\x01~?\xff@!")
                                                         : *reply;
      if (answers_ != Answers::without_end) {
        whole += '\n';
      }
      // Without MSG_NOSIGNAL a client that has gone would raise SIGPIPE and could end the whole
      // test program.
      EXPECT_EQ(::send(device_.get(), whole.data(), whole.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(whole.size()));
    }
  }

  Answers answers_;
  SimulatedBench bench_{Board::m539};
  // Built after the bench, which its callback reads on the serving thread.
  ScpiInstrument instrument_{
      std::string("Keysight Technologies,34465A,MY123,A.03"), [this](Quantity quantity) {
        const MeterReading reading =
            read_meter(bench_.state(), quantity == Quantity::dc_current ? Meter::dam : Meter::dvm);
        return MeterInput{reading.status, reading.reading};
      }};
  Descriptor client_;
  Descriptor device_;
  std::vector<std::string> taken_;
  std::thread thread_;
};

MessageLink usbtmc_link(UsbtmcStandIn& device) {
  // The flag is shared by all tests and outlives each of them, so every new link starts with it
  // off.
  UsbtmcStandIn::cut_short = false;
  return MessageLink(device.take_client(), UsbtmcStandIn::set_limit,
                     {"/dev/usbtmc0", real_timing()});
}

TEST(UsbtmcLink, SpeaksToTheMeterOneMessageAtATime) {
  UsbtmcStandIn device(UsbtmcStandIn::Answers::as_a_meter);
  {
    // The inner block destroys the meter, and with it the client's end of the socket, before taken
    // waits for the serving thread to finish.
    ScpiMeter meter(std::make_unique<MessageLink>(usbtmc_link(device)), "/dev/usbtmc0");
    // Making the link already asks for the full limit of 2 s, before any message has been sent.
    EXPECT_EQ(UsbtmcStandIn::limit_asked.count(), 2000);
    EXPECT_EQ(meter.identify().maker, "Keysight Technologies");
    meter.configure(Quantity::dc_voltage, 100ms);
    EXPECT_EQ(reading_text(meter.read()), device.reading());
  }
  // The queue is cleared before the setup, and each setup command is followed by a question for
  // errors, so an error can be blamed on the command just sent. The 100 ms pause goes out as 0.1
  // s.
  EXPECT_EQ(device.taken(),
            (std::vector<std::string>{"*IDN?", "*CLS", "CONF:VOLT:DC 10,0.0001", "SYST:ERR?",
                                      "TRIG:DEL 0.1", "SYST:ERR?", "READ?"}));
}

TEST(UsbtmcLink, TakesAReplyWithoutItsEndAsWhole) {
  UsbtmcStandIn device(UsbtmcStandIn::Answers::without_end);
  MessageLink link = usbtmc_link(device);
  EXPECT_EQ(link.query("*IDN?"), "Keysight Technologies,34465A,MY123,A.03");
}

// What a meter that goes wrong on USBTMC makes the client say, in the step where it shows.
struct UsbtmcFault {
  const char* name;
  UsbtmcStandIn::Answers answers;
  const char* says;
};

class UsbtmcMeterFault : public ::testing::TestWithParam<UsbtmcFault> {};

TEST_P(UsbtmcMeterFault, IsToldInOneLine) {
  UsbtmcStandIn device(GetParam().answers);
  try {
    ScpiMeter meter(std::make_unique<MessageLink>(usbtmc_link(device)), "/dev/usbtmc0");
    // Set after the link is made, because making it switches the flag off. Only the silent meter
    // needs it; the others reply at once.
    UsbtmcStandIn::cut_short = GetParam().answers == UsbtmcStandIn::Answers::never;
    meter.identify();
    meter.configure(Quantity::dc_voltage, no_pause);
    meter.read();
    FAIL() << "nothing went wrong";
  } catch (const MeterError& error) {
    EXPECT_STREQ(error.what(), GetParam().says);
  }
  // The driver's own limit, asked before each read, is what is left of the exchange's.
  EXPECT_GT(UsbtmcStandIn::limit_asked.count(), 1900);
}

// Silence, an overlong line and garbage show at the first question, *IDN?. The queued error lets
// the identification pass and shows at the first setup command.
INSTANTIATE_TEST_SUITE_P(
    Faults, UsbtmcMeterFault,
    ::testing::Values(
        UsbtmcFault{"Silent", UsbtmcStandIn::Answers::never, "no answer from /dev/usbtmc0 for 2 s"},
        UsbtmcFault{"EndlessLine", UsbtmcStandIn::Answers::too_long,
                    "/dev/usbtmc0 sent a line longer than 4096 bytes"},
        UsbtmcFault{"Garbage", UsbtmcStandIn::Answers::garbage,
                    "/dev/usbtmc0 answers *IDN? with 1 field, not the 4 of maker, model, serial "
                    "and firmware: \"\\x7f#\\x01~?\\xff@!\""},
        UsbtmcFault{"ErrorInTheQueue", UsbtmcStandIn::Answers::failing_setups,
                    "/dev/usbtmc0 reports error -330,\"Self-test failed\" after CONF:VOLT:DC "
                    "10,0.0001"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// sigrok-cli's readings: the number and unit of each "P1: 4.997700 V DC", in volts or milliamperes.
std::vector<double> sigrok_readings(const std::string& output, std::string_view unit) {
  std::vector<double> readings;
  // The prefixes are alternatives and not a character class because µ takes more than one byte in
  // UTF-8, and a class would match its bytes singly. The empty alternative stands for plain volts
  // or amperes.
  const std::regex line(R"(P1: (-?[0-9.]+) (µ|m|)(V|A) DC)");
  for (auto match = std::sregex_iterator(output.begin(), output.end(), line);
       match != std::sregex_iterator(); ++match) {
    EXPECT_EQ((*match)[3].str(), unit);
    const std::string prefix = (*match)[2].str();
    double value = std::stod((*match)[1].str());
    // Currents are brought to milliamperes, the unit of the bench's own current reading: 4 mA is 4
    // times 1e-3 times 1e3, so 4 again. A voltage of 1.5 mV becomes 0.0015.
    const double to_milli = unit == "A" ? 1e3 : 1;
    value *= (prefix == "µ" ? 1e-6 : prefix == "m" ? 1e-3 : 1) * to_milli;
    readings.push_back(value);
  }
  return readings;
}

class SigrokCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing program gives a status other than 0 just as a failing one does, and a skip during
    // the setup keeps the test's body from running.
    if (std::system("sigrok-cli --version >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "sigrok-cli cannot run here";
    }
  }

  std::string read_with_sigrok(ServedBench& served, const std::string& config) {
    std::vector<std::string> arguments{"-d", "scpi-dmm:conn=" + served.place_text(), "--samples",
                                       "3"};
    // With no configuration given, sigrok-cli reads what its driver starts with, which the voltage
    // test expects to be volts.
    if (!config.empty()) {
      arguments.push_back("--config");
      arguments.push_back(config);
    }
    Process sigrok("/usr/bin/sigrok-cli", arguments, served.home());
    const std::string output = sigrok.output().rest();
    const int status = sigrok.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    return output;
  }
};

TEST_F(SigrokCli, ReadsTheBenchsVoltage) {
  ServedBench served;
  testing::write_all(served.bench(), testing::m517_unipolar_step(15, 255));
  const std::string output = read_with_sigrok(served, "");
  const std::vector<double> readings = sigrok_readings(output, "V");
  // Fatal, since with no readings found the loop would check nothing and the test would pass.
  ASSERT_EQ(readings.size(), 3U) << output;
  for (const double reading : readings) {
    EXPECT_EQ(reading_text(reading), served.bench_reading(Meter::dvm)) << output;
  }
}

TEST_F(SigrokCli, ReadsTheBenchsCurrent) {
  ServedBench served;
  testing::write_all(served.bench(), testing::m517_loop_step(0, 0));
  // The quantity has to be asked for; the jig now routes to the current meter, and a voltage
  // reading would fail the unit check in sigrok_readings.
  const std::string output = read_with_sigrok(served, "measured_quantity=current/dc");
  const std::vector<double> readings = sigrok_readings(output, "A");
  ASSERT_EQ(readings.size(), 3U) << output;
  for (const double reading : readings) {
    EXPECT_EQ(reading_text(reading), served.bench_reading(Meter::dam)) << output;
  }
}

}  // namespace
}  // namespace trimbench
