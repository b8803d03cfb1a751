/*
 * Runs MeterSession against a scripted meter on a clock moved by hand, so each deadline can be
 * checked to the millisecond without waiting. Bench holds the parts together: the session connects
 * through a lambda that counts the attempts and either throws or builds a ScpiMeter on the shared
 * record. A test changes the replies or the clock, calls step, and compares the sample, the next
 * due time and the commands in the record.
 */
#include "meters/meter_session.h"

#include <gtest/gtest.h>

#include <memory>

#include "meters/meter_error.h"
#include "meters/testing/manual_timing.h"
#include "meters/testing/scripted_link.h"

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using testing::ManualTiming;
using testing::ScriptedLink;

// A meter that connects as the test says, and answers from the script when it does.
struct Bench {
  // The replies may be filled in after the session is built, as the session does not connect
  // before its first step.
  explicit Bench(MeterSettings given = {}) : meter_settings(given) {
    record->replies = testing::sound_meter_replies("+4.99770000E+00");
  }

  // Declared ahead of the session, whose initializer uses the settings, the clock and the record.
  // Members are built in the order of declaration, so moving the session up would hand it unbuilt
  // ones.
  MeterSettings meter_settings;
  ManualTiming timing;
  std::shared_ptr<ScriptedLink::Record> record = std::make_shared<ScriptedLink::Record>();
  bool reachable = true;
  int connects = 0;
  // The lambda keeps a pointer to this Bench, which therefore has to stay where it was built.
  MeterSession session{TcpAddress{"10.0.0.5", "5025"},
                       Quantity::dc_voltage,
                       meter_settings,
                       timing,
                       -1,
                       [this](const MeterAddress&, const LinkSettings& settings) {
                         ++connects;
                         EXPECT_EQ(settings.name, "tcp-raw/10.0.0.5/5025");
                         EXPECT_EQ(settings.limit, meter_settings.limit);
                         if (!reachable) {
                           throw MeterError("tcp-raw/10.0.0.5/5025: cannot connect: refused");
                         }
                         ScpiMeter meter(std::make_unique<ScriptedLink>(record), settings.name);
                         // Identifying the meter here is what puts *IDN? first among the commands
                         // sent.
                         ScpiIdentity identity = meter.identify();
                         return ConnectedMeter{std::move(meter), std::move(identity)};
                       }};
};

TEST(MeterSession, ReadsOnceAnIntervalWithTheMetersIdentity) {
  Bench bench;
  const auto start = bench.timing.now();
  const MeterSession::Step first = bench.session.step();
  ASSERT_TRUE(first.sample);
  EXPECT_EQ(first.sample->kind, MeterSample::Kind::reading);
  EXPECT_EQ(first.sample->value, 4.9977);
  EXPECT_EQ(first.sample->identity, (ScpiIdentity{"HP", "34401A", "0", "11-5-2"}));
  EXPECT_EQ(first.next, start + 100ms);
  // One millisecond before the deadline the step must give no sample and repeat the same due time;
  // at 100 ms exactly it must read.
  bench.timing.advance(99ms);
  const MeterSession::Step early = bench.session.step();
  EXPECT_FALSE(early.sample);
  EXPECT_EQ(early.next, start + 100ms);
  bench.timing.advance(1ms);
  const MeterSession::Step second = bench.session.step();
  ASSERT_TRUE(second.sample);
  EXPECT_EQ(second.next, start + 200ms);
  EXPECT_EQ(bench.connects, 1);
  // Two readings share one identification and one setup, and only READ? is sent twice. Each setup
  // command is followed by SYST:ERR?, which asks whether the meter took it.
  EXPECT_EQ(bench.record->sent,
            (std::vector<std::string>{"*IDN?", "*CLS", "CONF:VOLT:DC 10,0.0001", "SYST:ERR?",
                                      "TRIG:DEL 0.1", "SYST:ERR?", "READ?", "READ?"}));
}

// The pause is the smaller of the interval and a quarter of the limit. A limit of 2 s caps it at
// 500 ms, so 501 ms gives 0.5, and a limit of 300 ms caps an interval of 100 ms at 75 ms, sent as
// 0.075.
TEST(MeterSession, AsksTheMeterToPauseForTheIntervalWithinAQuarterOfTheLimit) {
  const struct {
    MeterSettings settings;
    const char* command;
  } cases[] = {
      {{}, "TRIG:DEL 0.1"},
      {{.limit = 2s, .interval = 500ms}, "TRIG:DEL 0.5"},
      {{.limit = 2s, .interval = 501ms}, "TRIG:DEL 0.5"},
      {{.limit = 300ms, .interval = 100ms}, "TRIG:DEL 0.075"},
      {{.limit = 2s, .interval = 0ms}, "TRIG:DEL 0"},
  };
  for (const auto& tried : cases) {
    Bench bench(tried.settings);
    ASSERT_TRUE(bench.session.step().sample);
    // The fifth command sent, after *IDN?, *CLS, CONF and SYST:ERR?, is the one with the delay.
    EXPECT_EQ(bench.record->sent.at(4), tried.command)
        << tried.settings.interval.count() << " ms in " << tried.settings.limit.count() << " ms";
  }
}

TEST(MeterSession, AReadingAnsweredAnIntervalLaterHasTheNextOneDueAtOnce) {
  Bench bench;
  // The clock moves while READ? is being answered, as with a meter that pauses for the whole
  // interval before it replies.
  bench.record->asked = [&bench](const std::string& query) {
    if (query == "READ?") {
      bench.timing.advance(100ms);
    }
  };
  const auto start = bench.timing.now();
  const MeterSession::Step first = bench.session.step();
  ASSERT_TRUE(first.sample);
  EXPECT_EQ(first.next, start + 100ms);
  EXPECT_EQ(bench.timing.now(), start + 100ms);
  // The clock stands at start + 100 ms already, which is when this reading is due, so it comes
  // without another advance.
  const MeterSession::Step second = bench.session.step();
  ASSERT_TRUE(second.sample);
  EXPECT_EQ(second.next, start + 200ms);
}

TEST(MeterSession, TriesToConnectAtMostOnceASecond) {
  Bench bench;
  bench.reachable = false;
  const auto start = bench.timing.now();
  const MeterSession::Step failed = bench.session.step();
  ASSERT_TRUE(failed.sample);
  EXPECT_EQ(failed.sample->kind, MeterSample::Kind::fault);
  EXPECT_EQ(failed.sample->fault, "tcp-raw/10.0.0.5/5025: cannot connect: refused");
  EXPECT_EQ(failed.next, start + 1s);
  // The pace counts from the attempt: 999 ms later the session must not try, as the unchanged
  // count of connects shows, and 1 ms more lets it.
  bench.timing.advance(999ms);
  const MeterSession::Step early = bench.session.step();
  EXPECT_FALSE(early.sample);
  EXPECT_EQ(early.next, start + 1s);
  EXPECT_EQ(bench.connects, 1);
  bench.reachable = true;
  bench.timing.advance(1ms);
  const MeterSession::Step again = bench.session.step();
  ASSERT_TRUE(again.sample);
  EXPECT_EQ(again.sample->kind, MeterSample::Kind::reading);
  EXPECT_EQ(bench.connects, 2);
}

// The connection was made at the start, so after a failure at 300 ms the next attempt is due at 1
// s and not at 1.3 s.
TEST(MeterSession, AFailedReadingDropsTheMeterAndReconnectsASecondAfterTheLastConnection) {
  Bench bench;
  const auto start = bench.timing.now();
  ASSERT_TRUE(bench.session.step().sample);
  bench.timing.advance(300ms);
  bench.record->replies["READ?"] = "garbage";
  const MeterSession::Step failed = bench.session.step();
  ASSERT_TRUE(failed.sample);
  EXPECT_EQ(failed.sample->kind, MeterSample::Kind::fault);
  EXPECT_NE(failed.sample->fault.find("not a finite decimal number"), std::string::npos);
  EXPECT_EQ(failed.next, start + 1s);
  // This brings the clock to 900 ms, still too early; the 100 ms below reach the full second.
  bench.timing.advance(600ms);
  EXPECT_FALSE(bench.session.step().sample);
  bench.record->replies["READ?"] = "+1.00000000E+00";
  bench.timing.advance(100ms);
  const MeterSession::Step back = bench.session.step();
  ASSERT_TRUE(back.sample);
  EXPECT_EQ(back.sample->value, 1);
  EXPECT_EQ(bench.connects, 2);
}

TEST(MeterSession, AFaultLongAfterTheLastConnectionIsTriedAgainAtOnce) {
  Bench bench;
  ASSERT_TRUE(bench.session.step().sample);
  bench.timing.advance(5s);
  // With no reply scripted, READ? fails. The reconnect time passed 4 s before, so the later of it
  // and the present is the present.
  bench.record->replies.erase("READ?");
  const MeterSession::Step failed = bench.session.step();
  ASSERT_TRUE(failed.sample);
  EXPECT_EQ(failed.next, bench.timing.now());
}

// The clock does not move between the two steps: the reading is due only in 100 ms, but the new
// quantity makes the step due now.
TEST(MeterSession, SetsTheMeterUpAgainForAnotherQuantity) {
  Bench bench;
  ASSERT_TRUE(bench.session.step().sample);
  bench.session.measure(Quantity::dc_current);
  bench.record->replies["READ?"] = "+4.00000000E-03";
  const MeterSession::Step current = bench.session.step();
  ASSERT_TRUE(current.sample);
  EXPECT_EQ(current.sample->quantity, Quantity::dc_current);
  // The reply of 0.004 A is scaled by 1000 to 4 mA. The comparison leaves room for rounding in
  // that product.
  EXPECT_NEAR(current.sample->value, 4, 1e-12);
  // The last six commands are a whole setup and one reading. No *IDN? is among them, as the
  // connection is kept.
  EXPECT_EQ(std::vector<std::string>(bench.record->sent.end() - 6, bench.record->sent.end()),
            (std::vector<std::string>{"*CLS", "CONF:CURR:DC 0.1,0.0000001", "SYST:ERR?",
                                      "TRIG:DEL 0.1", "SYST:ERR?", "READ?"}));
  EXPECT_EQ(bench.connects, 1);
}

// A setup that the meter answers with an error counts as a failure like a bad reading: the
// connection is dropped, and the second step connects anew and repeats the setup.
TEST(MeterSession, AFailedSetupIsTriedAgainAfterReconnecting) {
  Bench bench;
  bench.record->replies["SYST:ERR?"] = "-222,\"Data out of range\"";
  const MeterSession::Step failed = bench.session.step();
  ASSERT_TRUE(failed.sample);
  EXPECT_NE(failed.sample->fault.find("reports error -222,\"Data out of range\""),
            std::string::npos);
  bench.record->replies["SYST:ERR?"] = "+0,\"No error\"";
  bench.timing.advance(1s);
  const MeterSession::Step back = bench.session.step();
  ASSERT_TRUE(back.sample);
  EXPECT_EQ(back.sample->kind, MeterSample::Kind::reading);
  EXPECT_EQ(bench.connects, 2);
}

}  // namespace
}  // namespace trimbench
