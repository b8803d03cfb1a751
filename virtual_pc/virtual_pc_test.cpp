// The real port path, run for real: every program under TRIMBENCH_PORTS=hw in a virtual PC
// (QEMU, TCG, Debian's kernel), whose record of every port access is compared with the
// program's own trace and with the same case on the simulated bench. One boot runs the cases,
// two more the refusals of a locked-down kernel and of a UART on the jig's ports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ports/testing/temp_dir.h"
#include "terminal/testing/pty_session.h"
#include "virtual_pc/machine_record.h"
#include "virtual_pc/virtual_machine.h"

namespace trimbench::virtual_pc {
namespace {

using namespace std::chrono_literals;

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

// Each program with the ports it may touch: the board's registers it uses and its jig's.
struct Program {
  std::string name;
  std::string path;
  std::string bench;  // the simulated bench of its board
  std::vector<Range> ports;
};

const std::vector<Range> m517_demo_ports = {{704, 715}};
const std::vector<Range> m539_demo_ports = {{704, 705}};

const std::vector<Program> programs = {
    {"m517trim", M517TRIM_PATH, "m517", {{672, 673}, {704, 719}, {736, 737}, {748, 750}}},
    {"M-539", M_539_PATH, "m539", {{640, 641}, {672, 675}, {704, 721}}},
    {"m517ex1", M517EX1_PATH, "m517", m517_demo_ports},
    {"m517ex2", M517EX2_PATH, "m517", m517_demo_ports},
    {"m517ex3", M517EX3_PATH, "m517", m517_demo_ports},
    {"m517ex4", M517EX4_PATH, "m517", m517_demo_ports},
    {"m539ex1", M539EX1_PATH, "m539", m539_demo_ports},
    {"m539ex2", M539EX2_PATH, "m539", m539_demo_ports},
    {"m539ex3", M539EX3_PATH, "m539", m539_demo_ports},
};

const Program& program(const std::string& name) {
  for (const Program& one : programs) {
    if (one.name == name) {
      return one;
    }
  }
  throw std::invalid_argument("no program " + name);
}

// Each hold of the test-all sequence polls 5000 times, and from a file every poll takes a key:
// a key that does nothing for each hold of a pass, Enter at the jumper prompt, then one hold
// and part of the next, and E.
std::string abandoned_in_the_bipolar_pass(std::size_t channels) {
  constexpr std::size_t hold = 5000;
  return "L" + std::string(hold * channels, 'x') + "\r" + std::string(hold + hold / 2, 'x') + "E";
}

const std::string demo_keys = "0\r5\r";

const std::string seven_right = [] {
  std::string keys;
  for (int press = 0; press < 7; ++press) {
    keys += "\x1b[C";
  }
  return keys;
}();

// What a case must end with: running through, or refused at its start with this line.
struct Expected {
  std::string refusal;  // empty: it runs
  std::string screen_shows;
  std::string told_at_its_end;  // what a run that runs says on its standard error
};

Expected runs(std::string screen_shows = "") {
  return {"", std::move(screen_shows), ""};
}

Expected refused(std::string line) {
  return {std::move(line), "", ""};
}

// Where no real board's file can be made, the board is driven all the same, and the end says why
// no view could follow it.
Expected runs_unfollowed(std::string line) {
  return {"", "", std::move(line)};
}

struct ExpectedCase {
  Case run;
  Expected expected;
};

const std::string no_right = "cannot use the I/O ports: needs root or CAP_SYS_RAWIO";

// The digital I/O test reads 255 from the absent board, so it marks all sixteen input lines
// failing.
const std::string every_line_fails =
    "X   X   X   X   X   X   X   X   X   X   X   X   X   X   X   X";

const std::vector<ExpectedCase> normal_cases = {
    {{"01-m517ex1", "m517ex1", User::root, demo_keys}, runs()},
    {{"02-m517ex2", "m517ex2", User::root, "3\r3.5\r"}, runs()},
    {{"03-m517ex3", "m517ex3", User::root, "5\r10\r"}, runs()},
    {{"04-m517ex4", "m517ex4", User::root, "2\r-0.01\r"}, runs()},
    {{"05-m539ex1", "m539ex1", User::root, "\r"}, runs()},
    {{"06-m539ex2", "m539ex2", User::root, "\r"}, runs()},
    {{"07-m539ex3", "m539ex3", User::root, "\r"}, runs()},
    {{"10-m517trim-started", "m517trim", User::root, ""}, runs()},
    {{"11-m517trim-sweep", "m517trim", User::root, "F"}, runs("OUT Voltage :  5.0000")},
    {{"12-m517trim-dio", "m517trim", User::root, "T"}, runs(every_line_fails)},
    {{"13-m517trim-test-all", "m517trim", User::root, abandoned_in_the_bipolar_pass(6)}, runs()},
    // Every channel in every mode, so that every relay driver is written.
    {{"14-m517trim-channels-and-modes", "m517trim", User::root, "+++++B+++++A+++++V-U-"}, runs()},
    // Paced as at the bench, where the ticks of a still screen are slept through together.
    {{"15-m517trim-paced", "m517trim", User::root, "+++++B", "1"}, runs()},
    {{"20-M-539-started", "M-539", User::root, ""}, runs()},
    {{"21-M-539-dio", "M-539", User::root, "T"}, runs(every_line_fails)},
    {{"22-M-539-test-all", "M-539", User::root, abandoned_in_the_bipolar_pass(8)}, runs()},
    {{"23-M-539-set-point", "M-539", User::root, "CR+++++-"}, runs()},
    {{"24-M-539-channels-and-modes", "M-539", User::root,
      "B" + seven_right + "A" + seven_right + "\x1b[CV\x1b[DU"},
     runs()},
    {{"30-m517trim-plain-user", "m517trim", User::plain, "T"}, refused("m517trim: " + no_right)},
    {{"31-m517trim-capable-user", "m517trim", User::capable, "T"}, runs(every_line_fails)},
    {{"32-M-539-unfollowed", "M-539", User::capable, "T", "0",
      "chmod 0500 /run/user/32-M-539-unfollowed"},
     runs_unfollowed("M-539: benchview could not follow this run on the real board: cannot make "
                     "bench folder /run/user/32-M-539-unfollowed/trimbench: Permission denied\n")},
};

std::vector<ExpectedCase> locked_down_cases() {
  std::vector<ExpectedCase> cases;
  for (const Program& one : programs) {
    cases.push_back({{"1-" + one.name, one.name, User::root, demo_keys},
                     refused(one.name + ": cannot use the I/O ports: the kernel is locked down "
                                        "(integrity)")});
  }
  // Where securityfs is not mounted, the kernel's refusal tells, to whoever has the right.
  const std::string hidden = "umount /sys/kernel/security";
  const std::string shown = "mount -t securityfs securityfs /sys/kernel/security";
  const std::string refuses_the_right =
      "cannot use the I/O ports: the kernel refuses them although the program has "
      "CAP_SYS_RAWIO (is it locked down?)";
  cases.push_back(
      {{"2-m517ex1-lockdown-hidden", "m517ex1", User::root, demo_keys, "0", hidden, shown},
       refused("m517ex1: " + refuses_the_right)});
  cases.push_back(
      {{"3-m517trim-capable-lockdown-hidden", "m517trim", User::capable, "", "0", hidden, shown},
       refused("m517trim: " + refuses_the_right)});
  cases.push_back(
      {{"4-m517trim-plain-lockdown-hidden", "m517trim", User::plain, "", "0", hidden, shown},
       refused("m517trim: " + no_right)});
  return cases;
}

const std::string taken_by_ttys3 =
    "m517trim: cannot use the I/O ports: port 748 (0x2ec) is taken by serial port ttyS3 (0x2e8 "
    "to 0x2ef in /sys/class/tty)";

// ttyS3 at 0x2E8 covers the M-517 jig's relay drivers at 748 to 750, and neither the board nor
// the M-539 jig.
const std::vector<ExpectedCase> uart_cases = {
    {{"1-m517trim", "m517trim", User::root, "T"}, refused(taken_by_ttys3)},
    // As a user granted the right, who cannot read /proc/ioports, the serial ports tell.
    {{"2-m517trim-capable-user", "m517trim", User::capable, "T"}, refused(taken_by_ttys3)},
    {{"3-m517ex1", "m517ex1", User::root, demo_keys}, runs()},
    {{"4-M-539", "M-539", User::root, "T"}, runs(every_line_fails)},
};

// The serial ports of the normal boots take none of the jigs' ports: the kernel makes one
// UART, and ACPI, which would give that one to the UART at 0x2E8, is not asked.
const std::string one_uart = "8250.nr_uarts=1 pnpacpi=off";

struct BootPlan {
  Boot boot;
  std::vector<Expected> expected;
};

std::vector<BootPlan> boot_plans() {
  const auto plan = [](std::string name, std::string options, int serial_ports,
                       const std::vector<ExpectedCase>& cases) {
    BootPlan boot_plan{{std::move(name), std::move(options), serial_ports, {}}, {}};
    for (const ExpectedCase& one : cases) {
      boot_plan.boot.cases.push_back(one.run);
      boot_plan.expected.push_back(one.expected);
    }
    return boot_plan;
  };
  return {plan("normal", one_uart, 1, normal_cases),
          plan("locked-down", one_uart + " lockdown=integrity", 1, locked_down_cases()),
          plan("uart-at-0x2e8", "", 4, uart_cases)};
}

struct Runs {
  std::vector<BootPlan> plans;
  std::vector<BootResult> results;
};

const Runs* done_runs = nullptr;

// Every case of every boot, with what it must end with.
template <typename Check>
void for_each_case(const Check& check) {
  for (std::size_t boot = 0; boot < done_runs->plans.size(); ++boot) {
    const BootPlan& plan = done_runs->plans[boot];
    for (std::size_t i = 0; i < plan.boot.cases.size(); ++i) {
      const Case& one = plan.boot.cases[i];
      SCOPED_TRACE(plan.boot.name + " boot, case " + one.name);
      check(one, plan.expected[i], done_runs->results[boot].cases.at(one.name));
    }
  }
}

std::string no_line_end(const std::string& text) {
  return !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
}

TEST(VirtualPc, EveryProgramRunsOrIsRefusedWithItsOneLine) {
  for_each_case([](const Case& one, const Expected& expected, const CaseResult& result) {
    if (expected.refusal.empty()) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.errors, expected.told_at_its_end);
      EXPECT_NE(result.screen.find(expected.screen_shows), std::string::npos)
          << one.program << " shows:\n"
          << result.screen;
    } else {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.errors, expected.refusal + "\n");
      EXPECT_EQ(result.screen, "");
    }
  });
}

TEST(VirtualPc, TheMachineRecordsExactlyWhatTheProgramTraced) {
  std::size_t compared = 0;
  for_each_case([&](const Case&, const Expected& expected, const CaseResult& result) {
    if (!expected.refusal.empty()) {
      return;
    }
    ASSERT_TRUE(result.trace.has_value());
    EXPECT_EQ(first_difference(trace_lines(result.record), *result.trace), "");
    EXPECT_FALSE(result.record.empty());
    compared += result.record.size();
  });
  std::cout << compared << " port accesses of the record compared with the programs' traces\n";
}

// A refused start touches no port and makes no trace file.
TEST(VirtualPc, ARefusedStartTouchesNoPort) {
  for_each_case([](const Case&, const Expected& expected, const CaseResult& result) {
    if (!expected.refusal.empty()) {
      EXPECT_EQ(trace_lines(result.record), "");
      EXPECT_FALSE(result.trace.has_value());
    }
  });
}

TEST(VirtualPc, NoPortOutsideTheProgramsOwnIsTouched) {
  for_each_case([](const Case& one, const Expected&, const CaseResult& result) {
    const std::vector<Range>& own = program(one.program).ports;
    std::set<std::uint32_t> outside;
    for (const PortAccess& access : result.record) {
      const auto holds = [&](const Range& range) {
        return access.port >= range.first && access.port <= range.last;
      };
      if (std::none_of(own.begin(), own.end(), holds)) {
        outside.insert(access.port);
      }
    }
    EXPECT_EQ(outside, std::set<std::uint32_t>{}) << one.program;
  });
}

// Outside the board, the virtual PC's unassigned ports read 255; so does a simulated bench
// whose every digital input line is stuck at 1, as an absent board reads. Then the same keys
// must give the same accesses, reads too, and the same last screen.
TEST(VirtualPc, TheRealPortsAgreeWithTheSimulatedBenchWithEveryInputStuckAtOne) {
  std::size_t compared = 0;
  for_each_case([&](const Case& one, const Expected& expected, const CaseResult& result) {
    if (!expected.refusal.empty()) {
      return;
    }
    const Program& simulated = program(one.program);
    const testing::TempDir dir;
    const std::vector<std::string> bench = {"XDG_RUNTIME_DIR=" + dir.path()};
    std::vector<std::string> stuck = {"--board", simulated.bench, "--set"};
    for (const int input : {1, 2}) {
      for (int bit = 0; bit < 8; ++bit) {
        stuck.push_back("input" + std::to_string(input) + ".bit" + std::to_string(bit) + "=stuck1");
      }
    }
    const testing::PipeRun set = testing::run_with_pipes(BENCHVIEW_PATH, bench, "", stuck);
    ASSERT_TRUE(testing::exited_with(set.status, 0)) << set.errors;
    const std::string trace = dir.file("trace");
    const testing::PipeRun run = testing::run_with_pipes(
        simulated.path, {bench[0], "TRIMBENCH_PACE=" + one.pace, "TRIMBENCH_TRACE=" + trace},
        one.keys);
    EXPECT_TRUE(testing::exited_with(run.status, 0));
    EXPECT_EQ(run.errors, "");
    ASSERT_TRUE(result.trace.has_value());
    const std::string simulated_trace = testing::file_text(trace);
    EXPECT_EQ(first_difference(simulated_trace, *result.trace), "");
    EXPECT_EQ(no_line_end(run.output), no_line_end(result.screen));
    compared += result.record.size();
  });
  std::cout << compared << " port accesses compared with the simulated bench\n";
}

// What a dump tells of what the program asks, from the routing and the codes alone.
nlohmann::json asked(const nlohmann::json& dump) {
  nlohmann::json asks = dump.at("program_asks");
  if (asks.is_null()) {
    return asks;
  }
  nlohmann::json codes = nlohmann::json::array();
  for (const nlohmann::json& channel : dump.at("channels")) {
    codes.push_back(channel.at("code"));
  }
  return {{"channel", asks.at("channel")},
          {"state", asks.at("state")},
          {"trimmer", asks.at("trimmer")},
          {"meter", asks.at("meter")},
          {"code", asks.at("code")},
          {"target", asks.at("target")},
          {"codes", codes},
          {"relays", dump.at("closed_relay_lines")},
          {"selects", dump.at("meter_select_lines_on")}};
}

nlohmann::json dump_of(const testing::TempDir& runtime, const std::string& board,
                       std::vector<std::string> options) {
  options.insert(options.begin(), {"--board", board, "--dump"});
  const testing::PipeRun dump =
      testing::run_with_pipes(BENCHVIEW_PATH, {"XDG_RUNTIME_DIR=" + runtime.path()}, "", options);
  EXPECT_TRUE(testing::exited_with(dump.status, 0)) << dump.errors;
  return nlohmann::json::parse(dump.output, nullptr, false);
}

// Every program that drives the real board keeps the board's file of its own kind, which a view
// follows; a start refused makes none.
TEST(VirtualPc, EveryProgramThatRunsKeepsItsRealBoardsFile) {
  for_each_case([](const Case&, const Expected& expected, const CaseResult& result) {
    EXPECT_EQ(result.board.has_value(),
              expected.refusal.empty() && expected.told_at_its_end.empty());
  });
}

// What each calibration program asks for, read from the real board's file it kept, is what the
// simulated bench reads from the same program's writes under the same keys.
TEST(VirtualPc, TheRealBoardsFileShowsWhatTheProgramAsksAsTheSimulatedBenchDerivesIt) {
  for (const std::string name : {"14-m517trim-channels-and-modes", "24-M-539-channels-and-modes"}) {
    SCOPED_TRACE(name);
    const CaseResult& result = done_runs->results.front().cases.at(name);
    const auto found = std::find_if(normal_cases.begin(), normal_cases.end(),
                                    [&](const ExpectedCase& one) { return one.run.name == name; });
    ASSERT_NE(found, normal_cases.end());
    const Program& ran = program(found->run.program);
    ASSERT_TRUE(result.board.has_value());

    const testing::TempDir real;
    const std::string folder = real.file("trimbench");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/" + ran.bench + "-real.bench";
    {
      std::ofstream out(file, std::ios::binary);
      out << *result.board;
    }
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const nlohmann::json board = dump_of(real, ran.bench, {"--real"});
    ASSERT_FALSE(board.is_discarded());
    EXPECT_EQ(board.at("kind"), "real_board");
    EXPECT_TRUE(board.at("held_by").is_null()) << "the program has ended";

    const testing::TempDir simulated;
    const testing::PipeRun run = testing::run_with_pipes(
        ran.path, {"XDG_RUNTIME_DIR=" + simulated.path(), "TRIMBENCH_PACE=0"}, found->run.keys);
    EXPECT_TRUE(testing::exited_with(run.status, 0)) << run.errors;
    const nlohmann::json bench = dump_of(simulated, ran.bench, {});
    ASSERT_FALSE(bench.is_discarded());
    EXPECT_FALSE(asked(board).at("target").is_null()) << board.dump(2);
    EXPECT_EQ(asked(board), asked(bench));
  }
}

void print_times(const Runs& done) {
  for (std::size_t boot = 0; boot < done.plans.size(); ++boot) {
    const BootResult& result = done.results[boot];
    std::printf("%s boot: %.1f s from QEMU's start to its end; its cases by the guest's clock:\n",
                done.plans[boot].boot.name.c_str(), result.time.count());
    for (const auto& [name, one] : result.cases) {
      std::printf("  %-32s %.3f s, %zu port accesses\n", name.c_str(), one.seconds,
                  one.record.size());
    }
  }
}

}  // namespace
}  // namespace trimbench::virtual_pc

// Boots the machines once for all the tests; a machine that cannot boot them skips the lot,
// saying why, with ctest's skip status.
int main(int argc, char** argv) {
  using namespace trimbench::virtual_pc;
  constexpr int skipped = 77;
  ::testing::InitGoogleTest(&argc, argv);
#ifdef VIRTUAL_PC_UNMET
  std::cout << "virtual PC test skipped: " << VIRTUAL_PC_UNMET << "\n";
  return skipped;
#endif
  try {
    std::vector<std::string> paths;
    for (const Program& one : programs) {
      paths.push_back(one.path);
    }
    const auto image = build_image(MAKE_IMAGE_PATH, MACHINE_FOLDER, paths);
    if (const Unmet* unmet = std::get_if<Unmet>(&image)) {
      std::cout << "virtual PC test skipped: " << unmet->reason << "\n";
      return skipped;
    }
    static Runs done;
    done.plans = boot_plans();
    std::vector<Boot> boots;
    for (const BootPlan& plan : done.plans) {
      boots.push_back(plan.boot);
    }
    done.results = run_boots(std::get<MachineImage>(image), boots, MACHINE_FOLDER, 150s);
    std::cout << "kernel " << std::get<MachineImage>(image).kernel_version << "\n";
    print_times(done);
    done_runs = &done;
  } catch (const std::exception& error) {
    std::cout << "virtual PC: " << error.what() << "\n";
    return 1;
  }
  return RUN_ALL_TESTS();
}
