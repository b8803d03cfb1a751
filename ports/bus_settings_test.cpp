/*
 * Runs both halves of BusRequest in one go over an AnsweringBus, so that the choice of bus, the
 * wrapping by the trace and the exact refusal texts can be checked without real ports. The tests
 * reach the request through connect_bench() or refusal_of(). The exact setting "hw" is not passed,
 * as it would go for the machine's own ports.
 */
#include "ports/bus_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "ports/port_map.h"
#include "ports/testing/answering_bus.h"
#include "ports/testing/temp_dir.h"
#include "text/failure.h"

namespace trimbench {
namespace {

using testing::AnsweringBus;

std::unique_ptr<Bus> open_simulated() {
  return std::make_unique<AnsweringBus>();
}

BenchConnection connect_bench(const char* ports_setting, const char* trace_setting) {
  return BusRequest(ports_setting, trace_setting, m517_demo_ports).connect(open_simulated);
}

// Only StartRefusal is caught: another exception escapes and fails the test, and a bus that opens
// gives "no refusal", which matches none of the expected texts.
std::string refusal_of(const char* ports_setting, const char* trace_setting) {
  try {
    connect_bench(ports_setting, trace_setting);
  } catch (const StartRefusal& error) {
    return error.what();
  }
  return "no refusal";
}

TEST(BusSettingsTest, UnsetOrSimOpensTheSimulatedBench) {
  // The cast gives the null pointer and the literal one element type for the braced list.
  for (const char* setting : {static_cast<const char*>(nullptr), "sim"}) {
    SCOPED_TRACE(setting == nullptr ? "unset" : setting);
    const BenchConnection bench = connect_bench(setting, nullptr);
    EXPECT_NE(dynamic_cast<AnsweringBus*>(bench.bus.get()), nullptr);
  }
}

TEST(BusSettingsTest, RefusesOtherPortSettingsByName) {
  struct Case {
    const char* setting;
    const char* refusal;
  };
  // Matching is exact: case and a trailing space count, and control bytes come back as \x0a and
  // \x1b, which keeps the message on one line.
  const Case cases[] = {
      {"foo", "TRIMBENCH_PORTS=foo: expected \"sim\" or \"hw\""},
      {"", "TRIMBENCH_PORTS=: expected \"sim\" or \"hw\""},
      {"SIM", "TRIMBENCH_PORTS=SIM: expected \"sim\" or \"hw\""},
      {"hw ", "TRIMBENCH_PORTS=hw : expected \"sim\" or \"hw\""},
      {"x\n\x1b[2J", "TRIMBENCH_PORTS=x\\x0a\\x1b[2J: expected \"sim\" or \"hw\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(refusal_of(c.setting, nullptr), c.refusal);
  }
}

TEST(BusSettingsTest, WithoutATraceTheBusIsUsedDirectly) {
  const BenchConnection bench = connect_bench("sim", nullptr);
  EXPECT_EQ(bench.trace, nullptr);
  EXPECT_NE(dynamic_cast<AnsweringBus*>(bench.bus.get()), nullptr);
  bench.flush_trace();
}

TEST(BusSettingsTest, ATraceWrapsTheBus) {
  const testing::TempDir dir;
  const std::string path = dir.file("trace");
  const BenchConnection bench = connect_bench(nullptr, path.c_str());
  ASSERT_NE(bench.trace, nullptr);
  EXPECT_EQ(bench.bus.get(), bench.trace);
  bench.bus->write(704, 8);
  bench.flush_trace();
  EXPECT_EQ(testing::file_text(path), "w 704 8\n");
}

TEST(BusSettingsTest, RefusesAnEmptyOrUnopenableTrace) {
  const testing::TempDir dir;
  EXPECT_EQ(refusal_of("sim", ""), "TRIMBENCH_TRACE is empty: expected the path of a file");
  EXPECT_EQ(refusal_of("sim", dir.path().c_str()),
            "cannot open trace file " + dir.path() + ": Is a directory");
  const std::string path = dir.file("trace");
  // The path is good here, so only the port setting can refuse, and it does so before the file is
  // made.
  EXPECT_EQ(refusal_of("foo", path.c_str()), "TRIMBENCH_PORTS=foo: expected \"sim\" or \"hw\"");
  EXPECT_FALSE(std::ifstream(path).is_open()) << "a refused bus leaves no trace file behind";
}

}  // namespace
}  // namespace trimbench
