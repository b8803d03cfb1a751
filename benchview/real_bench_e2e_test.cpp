// A real bench without hardware: a calibration program drives the simulated bench, benchmeter
// serves that bench's meters over SCPI, and a real board's file takes the program's writes as a
// program on a real board keeps it. benchview over benchmeter then shows the panel, and keeps the
// record, that benchview on the simulated meters shows and keeps, state by state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_file.h"
#include "bench/followed_board.h"
#include "benchmeter/testing/served_meter.h"
#include "ports/descriptor.h"
#include "ports/testing/answering_bus.h"
#include "ports/testing/temp_dir.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using nlohmann::json;
using testing::PtySession;

constexpr int panel_row = 21;

// The writes of the program's trace, taken from a FIFO as they come and written to a real
// board's file through the same FollowedBoard that a program on a real board writes through.
class MirroredBoard {
 public:
  MirroredBoard(const std::string& fifo, BenchName real, const BenchPlace& place)
      : board_(std::make_unique<testing::AnsweringBus>(),
               BenchFile::open(real, place, BenchUse::program, "the test's board")) {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open before the program, which takes a FIFO only with a reader.
    trace_ = Descriptor(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    stop_ = Descriptor(::eventfd(0, EFD_CLOEXEC));
    EXPECT_TRUE(trace_.valid() && stop_.valid());
    thread_ = std::thread([this] { follow(); });
  }
  ~MirroredBoard() {
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(stop_.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    thread_.join();
  }
  MirroredBoard(const MirroredBoard&) = delete;
  MirroredBoard& operator=(const MirroredBoard&) = delete;

 private:
  void follow() {
    std::string pending;
    for (;;) {
      std::array<pollfd, 2> wanted{{{trace_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}}};
      // Once the program has closed its end, only the stop is waited for.
      const nfds_t count = trace_.valid() ? 2 : 1;
      pollfd* first = trace_.valid() ? wanted.data() : &wanted[1];
      if (::poll(first, count, -1) < 0 || (wanted[1].revents & POLLIN) != 0) {
        return;
      }
      std::array<char, 4096> bytes;
      const ssize_t got = ::read(trace_.get(), bytes.data(), bytes.size());
      if (got == 0) {
        trace_ = Descriptor();
        continue;
      }
      if (got < 0) {
        continue;
      }
      pending.append(bytes.data(), static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        take(std::string_view(pending).substr(0, end));
        pending.erase(0, end + 1);
      }
    }
  }

  // "w PORT VALUE": a write; reads leave the board as it is.
  void take(std::string_view line) {
    if (!line.starts_with("w ")) {
      return;
    }
    unsigned port = 0;
    unsigned value = 0;
    const char* end = line.data() + line.size();
    const auto parsed = std::from_chars(line.data() + 2, end, port);
    if (parsed.ec == std::errc() && parsed.ptr != end &&
        std::from_chars(parsed.ptr + 1, end, value).ec == std::errc()) {
      board_.write(static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value));
    }
  }

  FollowedBoard board_;
  Descriptor trace_;
  Descriptor stop_;
  std::thread thread_;
};

// Where a view's meter is: which benchmeter, and which of the places it serves.
struct MeterPlace {
  std::size_t meter;
  std::size_t place;
};

struct BoardRun {
  std::string key;
  std::string program;
  int channels;
  std::string next_channel;  // the key that takes the program on to the next channel
  // What each benchmeter serves: each is one meter, of one function at a time.
  std::vector<std::vector<std::string>> meters;
  MeterPlace real_dvm, real_dam, simulated_dvm, simulated_dam;
};

class RealBenchEndToEnd : public ::testing::TestWithParam<BoardRun> {
 protected:
  std::vector<std::string> environment() const {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "XDG_RUNTIME_DIR=" + home_.path(),
            "XDG_DATA_HOME=" + home_.path()};
  }

  json dump(const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"--board", GetParam().key, "--dump"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const testing::PipeRun run =
        testing::run_with_pipes(BENCHVIEW_PATH, environment(), "", arguments);
    EXPECT_TRUE(testing::exited_with(run.status, 0)) << run.errors;
    return json::parse(run.output, nullptr, false);
  }

  void set(const std::string& setting) {
    const testing::PipeRun run = testing::run_with_pipes(
        BENCHVIEW_PATH, environment(), "", {"--board", GetParam().key, "--set", setting});
    EXPECT_TRUE(testing::exited_with(run.status, 0)) << setting << ": " << run.errors;
  }

  testing::TempDir home_;
};

// Every view's screen kept current while they are waited for: whichever draws last ends the wait.
struct Views {
  PtySession& on_simulated_meters;
  PtySession& over_benchmeter;
  PtySession& real_board;

  bool wait(const std::function<bool()>& condition) {
    const std::array<PtySession*, 3> all{&on_simulated_meters, &over_benchmeter, &real_board};
    return PtySession::wait_until_any(all, condition);
  }
  std::string text() const {
    return "on the simulated meters:\n" + on_simulated_meters.screen_text() +
           "\nover benchmeter:\n" + over_benchmeter.screen_text() + "\nreal board:\n" +
           real_board.screen_text();
  }
};

// The panel's words up to its judgement: the simulated bench gives the fine steps to turn, a
// real board only the way.
std::string up_to_the_turn(const std::string& panel) {
  const std::size_t digits = panel.find(" DIGITS");
  return digits == std::string::npos ? panel : panel.substr(0, digits);
}

TEST_P(RealBenchEndToEnd, ShowsThePanelAndKeepsTheRecordOfTheSimulatedMetersInEveryState) {
  const BoardRun& board = GetParam();
  const BenchPlace place{home_.path(), "trimbench"};
  const BenchName real{board.key == "m517" ? Board::m517 : Board::m539, BenchKind::real_board};
  MirroredBoard mirror(home_.file("trace"), real, place);
  PtySession program(board.program, [&] {
    std::vector<std::string> settings = environment();
    settings.push_back("TRIMBENCH_TRACE=" + home_.file("trace"));
    return settings;
  }());
  std::vector<std::unique_ptr<testing::ServedMeter>> meters;
  for (const std::vector<std::string>& serve : board.meters) {
    meters.push_back(std::make_unique<testing::ServedMeter>(home_, real.board, serve));
  }
  const auto place_of = [&](MeterPlace at) { return meters.at(at.meter)->place(at.place); };
  PtySession simulated(BENCHVIEW_PATH, environment(), 25, 80, {"--board", board.key});
  PtySession served(BENCHVIEW_PATH, environment(), 25, 80,
                    {"--board", board.key, "--dvm", place_of(board.simulated_dvm), "--dam",
                     place_of(board.simulated_dam)});
  PtySession real_view(BENCHVIEW_PATH, environment(), 25, 80,
                       {"--board", board.key, "--real", "--dvm", place_of(board.real_dvm), "--dam",
                        place_of(board.real_dam)});
  Views views{simulated, served, real_view};
  ASSERT_TRUE(views.wait([&] { return real_view.row_text(1).starts_with(" M-5"); }))
      << views.text();
  EXPECT_NE(real_view.row_text(1).find("REAL BOARD"), std::string::npos) << views.text();

  // The loop needs no jumper: while it is routed, each channel's jumper is set for the bipolar
  // state to come, so that no state is ever routed with a jumper it does not need.
  for (const auto& [keys, state] : {std::pair<std::string, std::string>{"vu", "unipolar"},
                                    {"a", "current_loop"},
                                    {"vb", "bipolar"}}) {
    program.type(keys);
    for (int channel = 0; channel < board.channels; ++channel) {
      SCOPED_TRACE(board.key + " channel " + std::to_string(channel) + " " + state);
      const std::string heading = " CH " + std::to_string(channel) + " " +
                                  (state == "unipolar"  ? "UNIPOLAR"
                                   : state == "bipolar" ? "BIPOLAR"
                                                        : "LOOP");
      // As found: once both meters have settled, the same reading and distance.
      ASSERT_TRUE(views.wait([&] {
        const std::string shown = simulated.row_text(panel_row);
        return shown.starts_with(heading) && shown.find(" DIGITS") != std::string::npos &&
               served.row_text(panel_row) == shown &&
               up_to_the_turn(real_view.row_text(panel_row)) == up_to_the_turn(shown) &&
               real_view.row_text(panel_row).find(" TURN ") != std::string::npos;
      })) << views.text();
      const json asks = dump()["program_asks"];
      ASSERT_TRUE(asks.is_object() && asks["fine_steps"].is_number()) << asks.dump();
      const int steps = asks["fine_steps"];
      set(asks["trimmer"].get<std::string>() + (steps < 0 ? "-=" : "+=") +
          std::to_string(std::abs(steps)));
      // As left: on target on every view.
      EXPECT_TRUE(views.wait([&] {
        const std::string shown = simulated.row_text(panel_row);
        return shown.starts_with(heading) && shown.ends_with(" ON TARGET") &&
               served.row_text(panel_row) == shown && real_view.row_text(panel_row) == shown;
      })) << views.text();
      if (state == "current_loop") {
        set("ch" + std::to_string(channel) + ".jumper=bipolar");
      }
      program.type(board.next_channel);
    }
  }
  EXPECT_NE(real_view.screen_text().find(" DVM  HP 34401A 0"), std::string::npos) << views.text();

  // The record of each state as the real meters took it: what the simulated bench took, each
  // with benchmeter's identity.
  json real_record;
  const std::size_t states = static_cast<std::size_t>(board.channels) * 3;
  ASSERT_TRUE(views.wait([&] {
    real_record = dump({"--real"})["record"];
    return real_record.size() == states;
  })) << real_record.dump();
  const json simulated_record = dump()["record"];
  ASSERT_EQ(simulated_record.size(), states);
  for (std::size_t i = 0; i < states; ++i) {
    const json& taken = real_record[i];
    const json& seen = simulated_record[i];
    SCOPED_TRACE(seen.dump());
    EXPECT_EQ(taken["channel"], seen["channel"]);
    EXPECT_EQ(taken["state"], seen["state"]);
    EXPECT_EQ(taken["as_found"]["reading"], seen["as_found"]["reading"]);
    EXPECT_EQ(taken["as_left"]["reading"], seen["as_left"]["reading"]);
    EXPECT_EQ(taken["as_found"]["meter"], "HP,34401A,0,11-5-2");
    EXPECT_EQ(taken["as_left"]["meter"], "HP,34401A,0,11-5-2");
  }
  const testing::PipeRun report = testing::run_with_pipes(
      BENCHVIEW_PATH, environment(), "", {"--board", board.key, "--real", "--report"});
  EXPECT_TRUE(testing::exited_with(report.status, 0)) << report.output;
  EXPECT_NE(report.output.find(std::to_string(states) + " of " + std::to_string(states) +
                               " states on target as left"),
            std::string::npos)
      << report.output;
  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
}

// On the M-517 each view has one meter that measures both, switched as the jig routes. On the
// M-539 the views share a voltmeter on the LAN and a current meter, each on a serial line of its
// own. A meter has one function at a time, so two views never share one that switches.
INSTANTIATE_TEST_SUITE_P(Boards, RealBenchEndToEnd,
                         ::testing::Values(BoardRun{"m517",
                                                    M517TRIM_PATH,
                                                    6,
                                                    "+",
                                                    {{"tcp-raw/127.0.0.1/0"},
                                                     {"tcp-raw/127.0.0.1/0"}},
                                                    {0, 0},
                                                    {0, 0},
                                                    {1, 0},
                                                    {1, 0}},
                                           BoardRun{"m539",
                                                    M_539_PATH,
                                                    8,
                                                    "\x1b[C",
                                                    {{"tcp-raw/127.0.0.1/0"}, {"pty", "pty"}},
                                                    {0, 0},
                                                    {1, 0},
                                                    {0, 0},
                                                    {1, 1}}),
                         [](const auto& tested) { return tested.param.key; });

}  // namespace
}  // namespace trimbench
