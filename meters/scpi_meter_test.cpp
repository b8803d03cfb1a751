/*
 * Drives a ScpiMeter over a ScriptedLink, so that no instrument is needed, and checks the exact
 * lines sent, the value returned and the text of a refusal. The tests of the meter fill the shared
 * record first, then call configure and, where the setup is taken, read. The helpers
 * trigger_delay_command and limit_text are checked directly as plain functions.
 */
#include "meters/scpi_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "meters/meter_error.h"
#include "meters/testing/scripted_link.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedLink;
using testing::sound_meter_replies;

// The record is declared before the meter because members are initialised in that order and the
// link takes a copy of the pointer. Sharing it lets a test change the script and look at the sent
// lines after the meter has taken over the link.
struct Scripted {
  std::shared_ptr<ScriptedLink::Record> record = std::make_shared<ScriptedLink::Record>();
  ScpiMeter meter{std::make_unique<ScriptedLink>(record), "tcp-raw/10.0.0.5/5025"};
};

TEST(ScpiMeter, SetsUpAndReadsAsABenchProgramDoes) {
  Scripted scripted;
  scripted.record->replies = sound_meter_replies("+4.99770000E+00");
  EXPECT_EQ(scripted.meter.identify(), (ScpiIdentity{"HP", "34401A", "0", "11-5-2"}));
  scripted.meter.configure(Quantity::dc_voltage, 100ms);
  EXPECT_EQ(scripted.meter.read(), 4.9977);
  EXPECT_EQ(scripted.record->sent,
            (std::vector<std::string>{"*IDN?", "*CLS", "CONF:VOLT:DC 10,0.0001", "SYST:ERR?",
                                      "TRIG:DEL 0.1", "SYST:ERR?", "READ?"}));
}

TEST(ScpiMeter, AMeterWithoutATriggerDelayIsSetUpAllTheSame) {
  Scripted scripted;
  scripted.record->replies = sound_meter_replies("+4.99770000E+00");
  // The first answer goes to the check after CONF and the second to the one after TRIG:DEL, so
  // only the trigger delay is rejected and configure must still succeed.
  scripted.record->first_replies["SYST:ERR?"] = {"+0,\"No error\"", "-113,\"Undefined header\""};
  scripted.meter.configure(Quantity::dc_voltage, 100ms);
  EXPECT_EQ(scripted.meter.read(), 4.9977);
  // An empty queue shows that both checks were made; without this the test could pass with the
  // error never fetched.
  EXPECT_EQ(scripted.record->first_replies["SYST:ERR?"].size(), 0U);
}

TEST(ScpiMeter, GivesTheTriggerDelayInSecondsInTheFewestDigits) {
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {0ms, "TRIG:DEL 0"},       {100ms, "TRIG:DEL 0.1"}, {25ms, "TRIG:DEL 0.025"},
      {10ms, "TRIG:DEL 0.01"},   {1000ms, "TRIG:DEL 1"},  {1500ms, "TRIG:DEL 1.5"},
      {2050ms, "TRIG:DEL 2.05"}, {1ms, "TRIG:DEL 0.001"}, {60001ms, "TRIG:DEL 60.001"},
  };
  for (const auto& [pause, command] : cases) {
    EXPECT_EQ(trigger_delay_command(pause), command) << pause.count() << " ms";
  }
}

TEST(ScpiMeter, ReadsCurrentInMilliamperesOnARangeThatHoldsTheLoop) {
  Scripted scripted;
  scripted.record->replies = sound_meter_replies("+4.00010000E-03");
  scripted.meter.configure(Quantity::dc_current, 100ms);
  // The reply is in amperes, 0.0040001, and comes back as 4.0001 mA; scaling may round, hence the
  // tolerance.
  EXPECT_NEAR(scripted.meter.read(), 4.0001, 1e-12);
  // With no identify call before it, the first line sent is *CLS and this one is second.
  EXPECT_EQ(scripted.record->sent[1], "CONF:CURR:DC 0.1,0.0000001");
}

TEST(ScpiMeter, RefusesASetupThatLeavesAnErrorSayingIt) {
  Scripted scripted;
  scripted.record->replies = sound_meter_replies("1");
  // This replaces the lasting answer, so the very first check, the one after CONF, already finds
  // the error.
  scripted.record->replies["SYST:ERR?"] = "+532,\"Cannot achieve requested resolution\"";
  try {
    scripted.meter.configure(Quantity::dc_voltage, 100ms);
    FAIL() << "the setup was taken";
  } catch (const MeterError& error) {
    EXPECT_STREQ(error.what(),
                 "tcp-raw/10.0.0.5/5025 reports error +532,\"Cannot achieve requested "
                 "resolution\" after CONF:VOLT:DC 10,0.0001");
  }
}

TEST(ScpiMeter, RefusesAReadingThatIsNoNumber) {
  Scripted scripted;
  scripted.record->replies = sound_meter_replies("OVLD");
  scripted.meter.configure(Quantity::dc_voltage, 100ms);
  EXPECT_THROW(scripted.meter.read(), MeterError);
}

TEST(LimitText, SaysHowLongInTheFewestWords) {
  EXPECT_EQ(limit_text(std::chrono::milliseconds(2000)), "2 s");
  EXPECT_EQ(limit_text(std::chrono::milliseconds(1500)), "1.5 s");
  EXPECT_EQ(limit_text(std::chrono::milliseconds(300)), "300 ms");
  EXPECT_EQ(limit_text(std::chrono::milliseconds(1050)), "1050 ms");
}

}  // namespace
}  // namespace trimbench
