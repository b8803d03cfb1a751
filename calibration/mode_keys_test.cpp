/*
 * Checks the mode keys in two parts: how a key changes the output kind and polarity, and that T
 * runs the digital I/O test on the ports it is given. Each case gets its own headless run, whose
 * recorded bus accesses show whether the ports were touched.
 */
#include "calibration/mode_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "launch/testing/headless_run.h"

namespace trimbench {
namespace {

struct Mode {
  OutputKind output_kind;
  Polarity polarity;

  // Lets the T test compare a whole mode in one expectation.
  friend bool operator==(const Mode&, const Mode&) = default;
};

constexpr Mode unipolar_voltage{OutputKind::voltage, Polarity::unipolar};
constexpr Mode bipolar_voltage{OutputKind::voltage, Polarity::bipolar};
constexpr Mode current_loop{OutputKind::current_loop, Polarity::unipolar};
// As the test-all sequence leaves it after its bipolar pass, for the step to set right.
constexpr Mode bipolar_current_loop{OutputKind::current_loop, Polarity::bipolar};

// Names the mode in words, so that a failed comparison reads as text rather than as two enum
// values.
std::string mode_name(Mode mode) {
  return std::string(mode.output_kind == OutputKind::voltage ? "voltage" : "current loop")
      .append(mode.polarity == Polarity::unipolar ? ", unipolar" : ", bipolar");
}

TEST(ModeKeys, ChooseTheKindAndPolarityAndKeepTheCurrentLoopUnipolar) {
  struct Case {
    std::string_view key;
    Mode before;
    Mode after;
  };
  // The empty key shows what the step does when nothing is pressed: a valid mode stays, but a
  // bipolar current loop becomes unipolar. V from that same state gives bipolar voltage, because
  // the kind has changed before the polarity rule is applied. The extended key whose scan code is
  // u must not act as U.
  const Case cases[] = {
      {"V", current_loop, unipolar_voltage},
      {"v", current_loop, unipolar_voltage},
      {"V", bipolar_voltage, bipolar_voltage},
      {"A", unipolar_voltage, current_loop},
      {"a", bipolar_voltage, current_loop},
      {"U", bipolar_voltage, unipolar_voltage},
      {"u", bipolar_voltage, unipolar_voltage},
      {"B", unipolar_voltage, bipolar_voltage},
      {"b", unipolar_voltage, bipolar_voltage},
      {"B", current_loop, current_loop},
      {"b", current_loop, current_loop},
      {"", unipolar_voltage, unipolar_voltage},
      {"", bipolar_voltage, bipolar_voltage},
      {"", current_loop, current_loop},
      {"", bipolar_current_loop, current_loop},
      {"V", bipolar_current_loop, bipolar_voltage},
      {"x", bipolar_voltage, bipolar_voltage},
      {"E", current_loop, current_loop},
      {std::string_view("\0u", 2), bipolar_voltage, bipolar_voltage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.key << "\" in " << mode_name(c.before));
    testing::HeadlessRun run({"test", DisplayAdapter::colour});
    Mode mode = c.before;
    apply_mode_keys(run.console, run.io, m517_dio_ports, c.key, mode.output_kind, mode.polarity);
    EXPECT_EQ(mode_name(mode), mode_name(c.after));
    // None of these keys is T, so the mode must change without a single port access.
    EXPECT_TRUE(run.bus.accesses().empty());
  }
}

TEST(ModeKeys, TRunsTheDigitalIoTestOnTheBoardsPortsInEitherCase) {
  struct Case {
    std::string_view key;
    const DioPorts& ports;
    std::uint16_t first_write;
  };
  const Case cases[] = {
      {"T", m517_dio_ports, m517_digital_out_first},
      {"t", m517_dio_ports, m517_digital_out_first},
      {"T", m539_dio_ports, m539_digital_io_first},
      {"t", m539_dio_ports, m539_digital_io_first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << " at " << c.first_write);
    testing::HeadlessRun run({"test", DisplayAdapter::colour});
    Mode mode = bipolar_voltage;
    apply_mode_keys(run.console, run.io, c.ports, c.key, mode.output_kind, mode.polarity);
    // The test must have run to its end before the call returns: 256 * 6 = 1536 accesses. Fewer
    // would mean that it stopped early.
    ASSERT_EQ(run.bus.accesses().size(), 256U * 6);
    // The first access tells the boards apart, since it must be a write of 0 to the first port of
    // the set passed in.
    EXPECT_EQ(run.bus.accesses().front(), (testing::PortAccess{'w', c.first_write, 0}));
    EXPECT_EQ(mode, bipolar_voltage);
  }
}

}  // namespace
}  // namespace trimbench
