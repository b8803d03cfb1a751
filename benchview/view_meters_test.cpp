/*
 * Checks how readings settle and how ViewMeters sorts, settles and drops them, with GivenMeter
 * objects as its SCPI meters. The settle is tested alone first. The other tests build a ViewMeters
 * through the fixture's opener, feed a meter with give or fail, call take to move the sample into
 * its role, and read the role back. The asks for follow come from writes played into a simulated
 * bench.
 */
#include "benchview/view_meters.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/board_model.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "meters/testing/given_meter.h"

namespace trimbench {
namespace {

// Three in a row within a digit of each other, whatever came before.
TEST(ReadingSettleTest, ThreeReadingsInARowThatAgreeWithinADigit) {
  // All three must agree with each other, not just with the first: 49988, 49989, 49987 spans two
  // digits and does not settle. The value given is the newest, so 49987, 49988, 49988 gives 49988.
  // Only the last three count: an early 40000 is forgotten, and a late 50000 takes the settled
  // value away.
  const struct {
    std::vector<Digits> readings;
    std::optional<Digits> settled;
  } cases[] = {
      {{}, std::nullopt},
      {{49988, 49988}, std::nullopt},
      {{49988, 49988, 49988}, 49988},
      {{49987, 49988, 49988}, 49988},
      {{49988, 49989, 49987}, std::nullopt},
      {{49988, 49990, 49988}, std::nullopt},
      {{40000, 49987, 49988, 49988}, 49988},
      {{49988, 49988, 49988, 50000}, std::nullopt},
      {{-1, 0, -1}, -1},
  };
  for (const auto& c : cases) {
    ReadingSettle settle;
    for (const Digits reading : c.readings) {
      settle.add(reading);
    }
    EXPECT_EQ(settle.settled(), c.settled) << ::testing::PrintToString(c.readings);
  }
  ReadingSettle settle;
  for (int i = 0; i < 3; ++i) {
    settle.add(49988);
  }
  settle.restart();
  EXPECT_EQ(settle.settled(), std::nullopt);
  settle.add(49988);
  settle.add(49988);
  EXPECT_EQ(settle.settled(), std::nullopt) << "counted afresh";
  settle.add(49988);
  EXPECT_EQ(settle.settled(), 49988);
}

using testing::GivenMeter;

// The ViewMeters of a test owns the meters; opened keeps plain pointers to them by address, good
// only while that ViewMeters lives.
class ViewMetersTest : public ::testing::Test {
 protected:
  ViewMeters::Open opener() {
    return [this](const MeterAddress& address, Quantity quantity) {
      auto meter = std::make_unique<GivenMeter>(quantity);
      opened[address_text(address)] = meter.get();
      return meter;
    };
  }

  // Plays the writes into a bench of its own, so that each call starts from a board that no
  // earlier call has written to.
  static std::optional<ProgramAsks> asks_of(const testing::Writes& writes) {
    SimulatedBench bench(Board::m539);
    testing::write_all(bench, writes);
    return program_asks(bench.state());
  }

  // These texts are also the keys of opened, since the opener files each meter under address_text
  // of its address.
  const MeterAddress lan = parse_meter_address("tcp-raw/10.0.0.5/5025");
  const MeterAddress other = parse_meter_address("tcp-raw/10.0.0.6/5025");
  std::map<std::string, GivenMeter*> opened;
};

// Simulated and absent meters open nothing and have no descriptor to wait on. With two different
// SCPI addresses each role gets its own meter, and the descriptors come with the DVM's first.
TEST_F(ViewMetersTest, EachRoleIsNoneTheBenchsOwnOrASCPIMeterOfItsQuantity) {
  ViewMeters meters({SimulatedAddress{}, std::nullopt}, opener());
  EXPECT_EQ(meters.role(Meter::dvm).source, RoleReading::Source::simulated);
  EXPECT_EQ(meters.role(Meter::dam).source, RoleReading::Source::none);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(meters.descriptors().empty());

  ViewMeters scpi({lan, other}, opener());
  ASSERT_EQ(opened.size(), 2U);
  EXPECT_EQ(opened.at("tcp-raw/10.0.0.5/5025")->quantity(), Quantity::dc_voltage);
  EXPECT_EQ(opened.at("tcp-raw/10.0.0.6/5025")->quantity(), Quantity::dc_current);
  const std::vector<int> descriptors = scpi.descriptors();
  ASSERT_EQ(descriptors.size(), 2U);
  EXPECT_EQ(descriptors[0], opened.at("tcp-raw/10.0.0.5/5025")->descriptor());
  EXPECT_EQ(descriptors[1], opened.at("tcp-raw/10.0.0.6/5025")->descriptor());
  EXPECT_EQ(scpi.role(Meter::dam).address, "tcp-raw/10.0.0.6/5025");
  EXPECT_FALSE(scpi.role(Meter::dvm).measuring_other);
  EXPECT_FALSE(scpi.role(Meter::dam).measuring_other);
}

// Settled only after three in a row; a fault is told in words, drops the reading and the
// settling, and the next readings settle afresh.
TEST_F(ViewMetersTest, AReadingSettlesAfterThreeAndAFaultIsToldInWordsAndStartsAfresh) {
  ViewMeters meters({lan, std::nullopt}, opener());
  GivenMeter& dvm = *opened.at("tcp-raw/10.0.0.5/5025");
  EXPECT_FALSE(meters.take()) << "nothing has come";
  // 4.99881 and 4.99879 both round to 49988, so the second take changes nothing. 4.9989 is 49989,
  // one digit away: the three agree, and the newest is the settled value.
  dvm.give(4.99881);
  EXPECT_TRUE(meters.take());
  dvm.give(4.99879);
  EXPECT_FALSE(meters.take()) << "the same reading in the last digit changes nothing shown";
  EXPECT_EQ(meters.role(Meter::dvm).reading, 49988);
  EXPECT_EQ(meters.role(Meter::dvm).settled_reading(), std::nullopt);
  dvm.give(4.9989);
  EXPECT_TRUE(meters.take());
  EXPECT_EQ(meters.role(Meter::dvm).settled_reading(), 49989);
  EXPECT_EQ(meters.role(Meter::dvm).identity->serial, "MY1");

  dvm.fail("no answer from tcp-raw/10.0.0.5/5025 for 2 s");
  EXPECT_TRUE(meters.take());
  const RoleReading& failing = meters.role(Meter::dvm);
  EXPECT_EQ(failing.fault, "DVM: no answer from tcp-raw/10.0.0.5/5025 for 2 s, trying again");
  EXPECT_EQ(failing.reading, std::nullopt);
  EXPECT_EQ(failing.settled_reading(), std::nullopt);
  // One take moves at most one sample from a meter, so two readings need two calls. The first
  // clears the fault, but the fault also emptied the count, so two readings are too few to settle.
  dvm.give(4.9989);
  dvm.give(4.9989);
  meters.take();
  meters.take();
  EXPECT_EQ(meters.role(Meter::dvm).fault, "");
  EXPECT_EQ(meters.role(Meter::dvm).settled_reading(), std::nullopt) << "two since the fault";
  dvm.give(4.9989);
  meters.take();
  EXPECT_EQ(meters.role(Meter::dvm).settled_reading(), 49989);
}

// Another output routed starts the settling again; the same asks again keep it.
TEST_F(ViewMetersTest, AnotherOutputRoutedSettlesAfresh) {
  ViewMeters meters({lan, std::nullopt}, opener());
  GivenMeter& dvm = *opened.at("tcp-raw/10.0.0.5/5025");
  const auto unipolar = asks_of(testing::m539_unipolar_step(15, 255));
  meters.follow(unipolar);
  for (int i = 0; i < 3; ++i) {
    dvm.give(4.9988);
    meters.take();
  }
  meters.follow(unipolar);
  EXPECT_EQ(meters.role(Meter::dvm).settled_reading(), 49988) << "nothing moved";
  // The settled value belonged to the output routed before, so it must go as soon as the asks
  // change, without waiting for a new sample.
  meters.follow(asks_of(testing::m539_bipolar_step(8, 0)));
  EXPECT_EQ(meters.role(Meter::dvm).settled_reading(), std::nullopt);
  dvm.give(4.9988);
  meters.take();
  EXPECT_EQ(meters.role(Meter::dvm).settled_reading(), std::nullopt);
}

// Whatever the view asks of its meters afresh, each counts its readings in a row afresh, so that
// the same reading as before wakes the view until it has settled again.
TEST_F(ViewMetersTest, EveryMeterCountsItsReadingsAfreshWhenTheAsksChange) {
  ViewMeters meters({lan, other}, opener());
  GivenMeter& dvm = *opened.at("tcp-raw/10.0.0.5/5025");
  GivenMeter& dam = *opened.at("tcp-raw/10.0.0.6/5025");
  const auto unipolar = asks_of(testing::m539_unipolar_step(15, 255));
  // The first asks already differ from having none, so they count as a change. Both meters count
  // afresh, though a unipolar step is read on the DVM alone.
  meters.follow(unipolar);
  EXPECT_EQ(dvm.counted_again(), 1);
  EXPECT_EQ(dam.counted_again(), 1);
  meters.follow(unipolar);
  EXPECT_EQ(dvm.counted_again(), 1) << "nothing moved";
  meters.follow(asks_of(testing::m539_loop_step(0, 0)));
  EXPECT_EQ(dvm.counted_again(), 2);
  EXPECT_EQ(dam.counted_again(), 2);
}

// One meter for both roles measures what the jig routes: the DAM's current for the loop, the
// DVM's voltage otherwise; each sample goes to the role of its quantity, and the role it does not
// measure has no reading to judge.
TEST_F(ViewMetersTest, OneMeterForBothRolesIsSwitchedToWhatTheJigRoutes) {
  ViewMeters meters({lan, lan}, opener());
  ASSERT_EQ(opened.size(), 1U);
  GivenMeter& meter = *opened.begin()->second;
  EXPECT_EQ(meters.descriptors(), std::vector<int>{meter.descriptor()});
  EXPECT_TRUE(meters.role(Meter::dam).measuring_other) << "voltage first";

  meters.follow(asks_of(testing::m539_loop_step(0, 0)));
  EXPECT_EQ(meter.quantity(), Quantity::dc_current);
  EXPECT_TRUE(meters.role(Meter::dvm).measuring_other);
  EXPECT_FALSE(meters.role(Meter::dam).measuring_other);
  // 4.00031 is 40003 in digits. These samples are of current, so they go to the DAM's role and the
  // DVM's stays empty.
  for (int i = 0; i < 3; ++i) {
    meter.give(4.00031);
    meters.take();
  }
  EXPECT_EQ(meters.role(Meter::dam).settled_reading(), 40003);
  EXPECT_EQ(meters.role(Meter::dvm).reading, std::nullopt);

  meters.follow(asks_of(testing::m539_unipolar_step(15, 255)));
  EXPECT_EQ(meter.quantity(), Quantity::dc_voltage);
  EXPECT_TRUE(meters.role(Meter::dam).measuring_other);
  EXPECT_EQ(meters.role(Meter::dam).settled_reading(), std::nullopt);
  // Asks that end restart the settling but do not switch the meter, which stays on voltage.
  meters.follow(std::nullopt);
  EXPECT_EQ(meter.quantity(), Quantity::dc_voltage) << "nothing routed keeps what it measures";
}

}  // namespace
}  // namespace trimbench
