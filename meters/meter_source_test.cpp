#include "meters/meter_source.h"

#include <gtest/gtest.h>

#include "bench/jig.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"

namespace trimbench {
namespace {

TEST(SimulatedMeter, ReadsWhatTheJigRoutesToTheMeterOfTheQuantity) {
  SimulatedBench bench(Board::m517);
  const std::unique_ptr<MeterSource> meter =
      open_meter(SimulatedAddress{}, Quantity::dc_voltage,
                 [&bench]() -> const SharedBench& { return bench.state(); });
  EXPECT_EQ(meter->descriptor(), -1);
  EXPECT_EQ(meter->take()->kind, MeterSample::Kind::nothing_connected);
  testing::write_all(bench, testing::m517_unipolar_step(15, 255));
  std::optional<MeterSample> voltage = meter->take();
  ASSERT_TRUE(voltage);
  EXPECT_EQ(voltage->kind, MeterSample::Kind::reading);
  EXPECT_EQ(voltage->value, read_meter(bench.state(), Meter::dvm).reading);
  EXPECT_EQ(voltage->quantity, Quantity::dc_voltage);
  meter->measure(Quantity::dc_current);
  EXPECT_EQ(meter->take()->kind, MeterSample::Kind::nothing_connected);
  testing::write_all(bench, testing::m517_loop_step(15, 255));
  std::optional<MeterSample> current = meter->take();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->kind, MeterSample::Kind::reading);
  EXPECT_EQ(current->value, read_meter(bench.state(), Meter::dam).reading);
  EXPECT_EQ(current->quantity, Quantity::dc_current);
}

TEST(SimulatedMeter, TellsSeveralOutputsTogether) {
  SimulatedBench bench(Board::m517);
  testing::write_all(bench, {{749, 0}, {672, 255}});
  SimulatedMeter meter([&bench]() -> const SharedBench& { return bench.state(); },
                       Quantity::dc_voltage);
  EXPECT_EQ(meter.take()->kind, MeterSample::Kind::several_connected);
}

}  // namespace
}  // namespace trimbench
