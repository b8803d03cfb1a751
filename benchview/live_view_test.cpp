#include "benchview/live_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/simulated_bench.h"
#include "console/glyphs.h"
#include "console/testing/scripted_terminal.h"
#include "ports/testing/temp_dir.h"
#include "terminal/frame_schedule.h"

namespace trimbench {
namespace {

// Scripted keys; every screen shown is kept, and before each poll the test may act as another
// process would. Time passes a frame at each sleep of the view.
class ViewTerminal : public testing::ScriptedTerminal {
 public:
  std::optional<Key> read_key() override {
    if (before_poll) {
      before_poll(polls);
    }
    ++polls;
    return ScriptedTerminal::read_key();
  }
  void show(const Screen& screen, CursorShape cursor) override {
    ScriptedTerminal::show(screen, cursor);
    shown.push_back(screen_text(screen));
  }
  void finish(const Screen& screen) override {
    ScriptedTerminal::finish(screen);
    last = screen_text(screen);
  }

  std::function<void(int)> before_poll;
  int polls = 0;
  std::vector<std::string> shown;
  std::string last;
};

class LiveViewTest : public ::testing::Test {
 protected:
  BenchFile open(BenchUse use) { return BenchFile::open(Board::m517, place_, use, "m517trim"); }

  void run() { show_bench_live(terminal_, open(BenchUse::view), place_, BlockGlyphs::halves); }

  static bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
  }

  testing::TempDir runtime_;
  BenchPlace place_{runtime_.path(), "trimbench"};
  ViewTerminal terminal_;
};

TEST_F(LiveViewTest, KeysActOnTheBenchAndQEndsTheView) {
  terminal_.press(extended_key(scan_code::up)).type("jrq").type("j");
  run();
  EXPECT_TRUE(terminal_.finished);
  EXPECT_TRUE(shows(terminal_.last, " M-517 BENCH   reference 10 V")) << terminal_.last;
  EXPECT_TRUE(shows(terminal_.last, "reference 10 V\n")) << "the notice";
  BenchFile bench = open(BenchUse::view);
  EXPECT_EQ(bench.state().channels[0].trimmer_positions[1], 1);
  EXPECT_EQ(bench.state().channels[0].jumper, Jumper::bipolar) << "no key is read after Q";
}

TEST_F(LiveViewTest, AProgramsWriteShowsOnTheNextFrameAndAnIdleBenchDrawsNothing) {
  BenchFile program = open(BenchUse::program);
  SimulatedBench bus(program.state());
  terminal_.idle(40);
  terminal_.before_poll = [&](int poll) {
    if (poll == 20) {
      bus.write(704, 15);
      bus.write(705, 255);
    }
  };
  run();
  // The first frame, then the write and the frame after it for the rest of its burst.
  ASSERT_EQ(terminal_.shown.size(), 3U);
  EXPECT_TRUE(shows(terminal_.shown[0],
                    "m517trim (process " + std::to_string(getpid()) + ") has the bench"));
  EXPECT_TRUE(shows(terminal_.shown[0], "\n \u25BA0    0 unipolar")) << terminal_.shown[0];
  EXPECT_TRUE(shows(terminal_.shown[1], "\n \u25BA0 4095 unipolar")) << terminal_.shown[1];
  EXPECT_TRUE(terminal_.finished) << "the view ends with its input";
}

TEST_F(LiveViewTest, TheTrendTakesASampleEveryTwoSeconds) {
  terminal_.idle(10);
  // Each sleep of a frame wakes half a second later.
  terminal_.late_by = std::chrono::milliseconds(500) - FrameSchedule::frame_interval;
  run();
  // Ten polls over five seconds: the first frame and samples at 2 s and 4 s.
  EXPECT_EQ(terminal_.shown.size(), 3U);
}

TEST_F(LiveViewTest, ABenchFileRemovedUnderTheViewIsMadeAgain) {
  terminal_.idle(5);
  terminal_.late_by = std::chrono::seconds(1);  // the view looks at its file once a second
  const std::string path = runtime_.file("trimbench/m517.bench");
  terminal_.before_poll = [&](int poll) {
    if (poll == 2) {
      ::unlink(path.c_str());
    }
  };
  run();
  EXPECT_TRUE(shows(terminal_.last, "the bench file was removed; a fresh one is made"))
      << terminal_.last;
  EXPECT_EQ(::access(path.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace trimbench
