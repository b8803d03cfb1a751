/*
 * Checks the meter's text protocol by sending lines through answer and comparing the replies and
 * the error queue as exact strings. Most cases are rows of a table, each run on a fresh Meter: the
 * leading lines set the state, the last line's reply is compared, then the errors left in the
 * queue. The separate tests cover what a row cannot express, such as the wait before a triggered
 * reading, an input that changes between readings, the queue's overflow and a setup failure
 * switched on and off. No test sleeps, since delay_before only tells the wait.
 */
#include "benchmeter/scpi_instrument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trimbench {
namespace {

// A meter whose inputs the test sets: 4.9977 V at the voltmeter's, 3.9968 mA at the current
// meter's, unless told otherwise.
struct Meter {
  // In volts. The instrument starts on its voltage function, so a bare READ? reads this one.
  MeterInput voltage{MeterStatus::reading, 4.9977};
  // In milliamperes, as the jig gives it, while the instrument answers in amperes: 3.9968 comes
  // back as +3.99680000E-03.
  MeterInput current{MeterStatus::reading, 3.9968};
  // Every call of the callback leaves its quantity here in order, so a test can tell how often the
  // input was sampled and for which function.
  std::vector<Quantity> measured;
  // The callback holds this, so a Meter must stay where it was built; a copy's instrument would
  // still read the inputs of the first. Being declared last, the instrument is built after the
  // inputs and the list it calls back into.
  ScpiInstrument instrument{std::string(default_identity), [this](Quantity quantity) {
                              measured.push_back(quantity);
                              return quantity == Quantity::dc_current ? current : voltage;
                            }};

  // Empties the queue as a client would, by asking SYST:ERR? until the meter says there is no
  // error, and joins the entries with single spaces, oldest first. It takes the errors out, so a
  // second call straight after gives an empty string.
  std::string errors() {
    std::string all;
    for (;;) {
      const std::string error = instrument.answer("SYST:ERR?").value_or("none");
      if (error == "+0,\"No error\"") {
        return all;
      }
      all += (all.empty() ? "" : " ") + error;
    }
  }
};

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores. A reply of nullopt means that the last line must give no
// answer at all, which is not the same as an empty one. The errors are those left after all the
// lines, written as Meter::errors joins them.
struct Exchange {
  const char* name;
  // Needs at least one line, as the test takes the last one for the reply it compares.
  std::vector<const char*> lines;  // all but the last answered as they are
  std::optional<std::string> reply;
  std::string errors;
};

class InstrumentExchange : public ::testing::TestWithParam<Exchange> {};

// Replies to the leading lines are dropped, but the errors they cause stay queued and count in the
// final comparison unless a later line clears them. A row with a bad line in the middle must
// therefore list its error too.
TEST_P(InstrumentExchange, AnswersAndQueuesAs34401ADoes) {
  Meter meter;
  const std::vector<const char*>& lines = GetParam().lines;
  // Stops before the last line; a row with a single line skips the loop.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    meter.instrument.answer(lines[i]);
  }
  // Comes before errors(), which sends commands of its own to the same instrument.
  EXPECT_EQ(meter.instrument.answer(lines.back()), GetParam().reply);
  EXPECT_EQ(meter.errors(), GetParam().errors);
}

// What errors() gives when the first SYST:ERR? already finds the queue empty.
const std::string no_error;

// Many rows rest on the setup after a reset, 10 V at 1E-04. A range parameter picks the smallest
// range that holds it, so 5 gives 10. A coarse resolution rounds the reading: 4.9977 at 0.01 is
// 499.77 steps, so 500, and reads 5.00. A finer one, 1e-9, is held at 1E-04. On the 1 V range the
// limit is 1.2 V, so 4.9977 reads overload. A refused parameter must leave the function, range and
// trigger delay as they were, which the rows ending in CONF? or TRIG:DEL? show.
INSTANTIATE_TEST_SUITE_P(
    Commands, InstrumentExchange,
    ::testing::Values(
        Exchange{"Identity", {"*IDN?"}, "HP,34401A,0,11-5-2", no_error},
        Exchange{"IdentityLowerCase", {"*idn?"}, "HP,34401A,0,11-5-2", no_error},
        Exchange{"OperationComplete", {"*OPC?"}, "1", no_error},
        Exchange{"ReadVoltage", {"READ?"}, "+4.99770000E+00", no_error},
        Exchange{"ReadCurrentInAmperes", {"CONF:CURR:DC", "READ?"}, "+3.99680000E-03", no_error},
        Exchange{
            "LongForms", {"configure:current:dc 0.1,1e-7", ":READ?"}, "+3.99680000E-03", no_error},
        Exchange{
            "DcLeftOut", {"CONF:CURR", "CONF?"}, "\"CURR +1.000000E-01,+1.000000E-07\"", no_error},
        Exchange{"ConfigurationAfterReset",
                 {"CONF:CURR", "*RST", "CONF?"},
                 "\"VOLT +1.000000E+01,+1.000000E-04\"",
                 no_error},
        Exchange{"RangeTheSmallestThatHolds",
                 {"CONF:VOLT:DC 5", "CONF?"},
                 "\"VOLT +1.000000E+01,+1.000000E-04\"",
                 no_error},
        Exchange{"RangeMinimum",
                 {"CONF:VOLT:DC MIN", "CONF?"},
                 "\"VOLT +1.000000E-01,+1.000000E-04\"",
                 no_error},
        Exchange{"RangeMaximumCurrent",
                 {"CONF:CURR:DC MAX,MAX", "CONF?"},
                 "\"CURR +3.000000E+00,+3.000000E-04\"",
                 no_error},
        Exchange{"CoarserResolutionRounds",
                 {"CONF:VOLT:DC 10,0.01", "READ?"},
                 "+5.00000000E+00",
                 no_error},
        Exchange{"FinerResolutionStaysTheBenchs",
                 {"CONF:VOLT:DC 10,1e-9", "CONF?"},
                 "\"VOLT +1.000000E+01,+1.000000E-04\"",
                 no_error},
        Exchange{
            "BeyondTheRangeIsOverload", {"CONF:VOLT:DC 1", "READ?"}, "+9.90000000E+37", no_error},
        Exchange{"MeasureVoltage", {"CONF:CURR", "MEAS:VOLT:DC?"}, "+4.99770000E+00", no_error},
        Exchange{"MeasureCurrent", {"MEASURE:CURRENT?"}, "+3.99680000E-03", no_error},
        Exchange{"InitiateThenFetch", {"INIT", "FETC?"}, "+4.99770000E+00", no_error},
        Exchange{"FetchWithoutReadingIsStale", {"FETC?"}, std::nullopt, "-230,\"Data stale\""},
        Exchange{"SetupForgetsTheReading",
                 {"INIT", "CONF:VOLT", "FETCH?"},
                 std::nullopt,
                 "-230,\"Data stale\""},
        Exchange{"AbortIsQuiet", {"ABORT"}, std::nullopt, no_error},
        Exchange{
            "SeveralInALine", {"*CLS;CONF:CURR:DC;READ?;*OPC?"}, "+3.99680000E-03;1", no_error},
        Exchange{"Unknown", {"VOLT:AC?"}, std::nullopt, "-113,\"Undefined header\""},
        Exchange{"UnknownAmongKnown",
                 {"*IDN?;BOGUS;*OPC?"},
                 "HP,34401A,0,11-5-2;1",
                 "-113,\"Undefined header\""},
        Exchange{"CommandAsQuery", {"*CLS?"}, std::nullopt, "-113,\"Undefined header\""},
        Exchange{"QueryAsCommand", {"READ"}, std::nullopt, "-113,\"Undefined header\""},
        Exchange{"HalfAKeyword", {"CONFIG:VOLT"}, std::nullopt, "-113,\"Undefined header\""},
        Exchange{"GarbageBytes", {"\x01\xff\x7f"}, std::nullopt, "-113,\"Undefined header\""},
        Exchange{
            "ParameterNotAllowed", {"*IDN? 5"}, std::nullopt, "-108,\"Parameter not allowed\""},
        Exchange{"TooManyParameters",
                 {"CONF:VOLT 10,0.001,3"},
                 std::nullopt,
                 "-108,\"Parameter not allowed\""},
        Exchange{"IllegalRangeChangesNothing",
                 {"CONF:VOLT 1", "CONF:CURR TEN", "CONF?"},
                 "\"VOLT +1.000000E+00,+1.000000E-04\"",
                 "-224,\"Illegal parameter value\""},
        Exchange{"IllegalResolutionChangesNothing",
                 {"CONF:VOLT 1", "CONF:CURR 1,FAST", "CONF?"},
                 "\"VOLT +1.000000E+00,+1.000000E-04\"",
                 "-224,\"Illegal parameter value\""},
        Exchange{"RangeOutOfRange",
                 {"CONF:VOLT 2000", "CONF?"},
                 "\"VOLT +1.000000E+01,+1.000000E-04\"",
                 "-222,\"Data out of range\""},
        Exchange{"ResolutionOutOfRange",
                 {"CONF:VOLT 1,5", "CONF?"},
                 "\"VOLT +1.000000E+01,+1.000000E-04\"",
                 "-222,\"Data out of range\""},
        Exchange{"ResolutionAuto",
                 {"CONF:VOLT 1,AUTO"},
                 std::nullopt,
                 "-224,\"Illegal parameter value\""},
        Exchange{"ClearStatus", {"BOGUS", "*CLS", "*OPC?"}, "1", no_error},
        Exchange{"TriggerDelay", {"TRIG:DEL 0.1", "TRIG:DEL?"}, "+1.00000000E-01", no_error},
        Exchange{"TriggerDelayLongForm",
                 {"trigger:delay 2.5", ":TRIGGER:DELAY?"},
                 "+2.50000000E+00",
                 no_error},
        Exchange{"TriggerDelayNoneAtFirst", {"TRIG:DEL?"}, "+0.00000000E+00", no_error},
        Exchange{"TriggerDelayMaximum", {"TRIG:DEL MAX", "TRIG:DEL?"}, "+3.60000000E+03", no_error},
        Exchange{"TriggerDelayAtItsLongest",
                 {"TRIG:DEL 3600", "TRIG:DEL?"},
                 "+3.60000000E+03",
                 no_error},
        Exchange{"TriggerDelayMinimum",
                 {"TRIG:DEL 1", "TRIG:DEL MIN", "TRIG:DEL?"},
                 "+0.00000000E+00",
                 no_error},
        Exchange{"TriggerDelayDefault",
                 {"TRIG:DEL 1", "TRIG:DEL DEF", "TRIG:DEL?"},
                 "+0.00000000E+00",
                 no_error},
        Exchange{"TriggerDelayPastTheLongest",
                 {"TRIG:DEL 1", "TRIG:DEL 3600.5", "TRIG:DEL?"},
                 "+1.00000000E+00",
                 "-222,\"Data out of range\""},
        Exchange{"TriggerDelayBelowNone",
                 {"TRIG:DEL 1", "TRIG:DEL -0.1", "TRIG:DEL?"},
                 "+1.00000000E+00",
                 "-222,\"Data out of range\""},
        Exchange{"TriggerDelayTakesOneParameter",
                 {"TRIG:DEL 1", "TRIG:DEL 2,3", "TRIG:DEL?"},
                 "+1.00000000E+00",
                 "-108,\"Parameter not allowed\""},
        Exchange{"TriggerDelayQueryTakesNone",
                 {"TRIG:DEL? 2"},
                 std::nullopt,
                 "-108,\"Parameter not allowed\""},
        Exchange{"HeaderOfAColonAlone", {":"}, std::nullopt, "-113,\"Undefined header\""},
        Exchange{"HeaderOfColonsAlone", {"::?"}, std::nullopt, "-113,\"Undefined header\""},
        Exchange{"TriggerDelayMissing",
                 {"TRIG:DEL 1", "TRIG:DEL", "TRIG:DEL?"},
                 "+1.00000000E+00",
                 "-109,\"Missing parameter\""},
        Exchange{"TriggerDelayIllegal",
                 {"TRIG:DEL 1", "TRIG:DEL SOON", "TRIG:DEL AUTO", "TRIG:DEL?"},
                 "+1.00000000E+00",
                 "-224,\"Illegal parameter value\" -224,\"Illegal parameter value\""},
        Exchange{"SetupSetsTheTriggerDelayBack",
                 {"TRIG:DEL 1", "CONF:CURR:DC", "TRIG:DEL?"},
                 "+0.00000000E+00",
                 no_error},
        Exchange{"ResetSetsTheTriggerDelayBack",
                 {"TRIG:DEL 1", "*RST", "TRIG:DEL?"},
                 "+0.00000000E+00",
                 no_error},
        Exchange{"EmptyLine", {""}, std::nullopt, no_error}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A line that takes a reading on a trigger waits the delay as it stands; any other line none.
TEST(Instrument, WaitsTheTriggerDelayBeforeALineThatTakesAReadingOnATrigger) {
  using std::chrono::microseconds;
  // The delay is the text given to TRIG:DEL, in seconds, and the wait is in whole microseconds,
  // rounded to the nearest: 0.0000004 s is 0.4 and gives 0, 0.0000006 s is 0.6 and gives 1.
  // MEAS:VOLT:DC? waits none although it reads, because its setup puts the delay back to none
  // first. READ without its question mark is an unknown header and takes no reading.
  const struct {
    const char* delay;
    const char* line;
    microseconds waited;
  } cases[] = {
      {"0.1", "READ?", microseconds(100000)},
      {"0.1", "read?", microseconds(100000)},
      {"0.1", ":READ?", microseconds(100000)},
      {"0.1", "INIT", microseconds(100000)},
      {"0.1", "INITIATE:IMMEDIATE", microseconds(100000)},
      {"0.1", "*CLS; READ?", microseconds(100000)},
      {"0.1", "*IDN?", microseconds(0)},
      {"0.1", "FETC?", microseconds(0)},
      {"0.1", "SYST:ERR?", microseconds(0)},
      {"0.1", "MEAS:VOLT:DC?", microseconds(0)},
      {"0.1", "READ", microseconds(0)},
      {"0.1", "", microseconds(0)},
      {"0", "READ?", microseconds(0)},
      {"2.5", "READ?", microseconds(2500000)},
      {"0.0000004", "READ?", microseconds(0)},
      {"0.0000006", "READ?", microseconds(1)},
  };
  // A fresh meter for each row keeps one row's delay from reaching the next. The line itself is
  // never answered, only asked about.
  for (const auto& tried : cases) {
    Meter meter;
    meter.instrument.answer(std::string("TRIG:DEL ") + tried.delay);
    EXPECT_EQ(meter.instrument.delay_before(tried.line), tried.waited)
        << tried.delay << " s before " << tried.line;
  }
}

// The input changes between two equal queries, so a meter that kept its first reading would fail
// on the second.
TEST(Instrument, ReadsTheInputAtTheMomentItIsAsked) {
  Meter meter;
  EXPECT_EQ(meter.instrument.answer("READ?"), "+4.99770000E+00");
  meter.voltage.value = -4.9991;
  EXPECT_EQ(meter.instrument.answer("READ?"), "-4.99910000E+00");
  // One sample for each READ?, both from the voltage input; a second sample or a look at the
  // current input would show up here.
  EXPECT_EQ(meter.measured, (std::vector<Quantity>{Quantity::dc_voltage, Quantity::dc_voltage}));
}

// The value is 0 in both cases, so the status alone must decide between zero and overload.
TEST(Instrument, ReadsNothingConnectedAsZeroAndSeveralAsOverload) {
  Meter meter;
  meter.voltage = {MeterStatus::nothing_connected, 0};
  EXPECT_EQ(meter.instrument.answer("READ?"), "+0.00000000E+00");
  meter.voltage = {MeterStatus::several_connected, 0};
  EXPECT_EQ(meter.instrument.answer("READ?"), "+9.90000000E+37");
}

// On the 10 V range the limit is 120 %, 12 V, and it still belongs to the range. One step of
// 0.0001 beyond it is overload, which reads positive even for a negative input.
TEST(Instrument, ReadsTheEdgeOfTheRangeButNotPastIt) {
  Meter meter;
  meter.voltage.value = 12;
  EXPECT_EQ(meter.instrument.answer("READ?"), "+1.20000000E+01");
  meter.voltage.value = -12.0001;
  EXPECT_EQ(meter.instrument.answer("READ?"), "+9.90000000E+37");
}

// At a resolution of 0.0001 this input is -0.1 steps and rounds to negative zero, which would
// print with a minus sign unless the meter drops it.
TEST(Instrument, ReadsAZeroRoundedFromBelowAsZero) {
  Meter meter;
  meter.voltage.value = -0.00001;
  EXPECT_EQ(meter.instrument.answer("READ?"), "+0.00000000E+00");
}

// The queue is full after 20 errors. The 21st turns the last entry into -350, and the remaining
// four leave no further trace, so 19 of the original errors come out ahead of the overflow mark.
TEST(Instrument, KeepsTwentyErrorsAndMarksTheOverflow) {
  Meter meter;
  for (int i = 0; i < 25; ++i) {
    meter.instrument.answer("BOGUS");
  }
  std::string expected;
  for (int i = 0; i < 19; ++i) {
    expected += "-113,\"Undefined header\" ";
  }
  EXPECT_EQ(meter.errors(), expected + "-350,\"Queue overflow\"");
}

// Commands in a line run from left to right, so *CLS empties the queue before CONF adds the
// failure. Setting the failure queues nothing by itself; only a setup does.
TEST(Instrument, AFailingSetupAddsItsErrorUntilItIsCured) {
  Meter meter;
  meter.instrument.fail_setups(MeterErrorEntry{-330, "Self-test failed"});
  meter.instrument.answer("*CLS;CONF:VOLT:DC 10,0.0001");
  EXPECT_EQ(meter.errors(), "-330,\"Self-test failed\"");
  // Without an error to add, the same line must now leave the queue empty.
  meter.instrument.fail_setups(std::nullopt);
  meter.instrument.answer("*CLS;CONF:VOLT:DC 10,0.0001");
  EXPECT_EQ(meter.errors(), "");
}

}  // namespace
}  // namespace trimbench
