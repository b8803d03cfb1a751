#include "benchview/live_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/simulated_bench.h"
#include "console/glyphs.h"
#include "console/testing/scripted_terminal.h"
#include "ports/testing/temp_dir.h"
#include "terminal/frame_schedule.h"
#include "terminal/wake_sources.h"
#include "text/wrapped_text.h"

namespace trimbench {
namespace {

// Scripted keys; every screen shown is kept, and before each poll the test may act as another
// process would. Each sleep of the view lasts as long as it asks: a frame after a change, else
// up to what is timed next, a second at most.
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

  void run() {
    show_bench_live(terminal_, wakes_, open(BenchUse::view), place_, BlockGlyphs::halves);
  }

  static bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
  }

  // The notice as the view shows it, over the rows it takes.
  static bool shows_notice(const std::string& screen, const std::string& notice) {
    const std::vector<std::string> lines = wrapped(notice, screen_columns - 2);
    return std::all_of(lines.begin(), lines.end(), [&screen](const std::string& line) {
      return shows(screen, "\n " + line + "\n");
    });
  }

  testing::TempDir runtime_;
  BenchPlace place_{runtime_.path(), "trimbench"};
  ViewTerminal terminal_;
  WakeSources wakes_;
};

// The bench's changes wake the terminal's waits while the view runs, and no longer after it.
TEST_F(LiveViewTest, TheBenchsChangesAreAWakeSourceWhileTheViewRuns) {
  std::size_t sources_while_running = 0;
  terminal_.before_poll = [&](int) { sources_while_running = wakes_.descriptors().size(); };
  terminal_.type("q");
  run();
  EXPECT_EQ(sources_while_running, 1U);
  EXPECT_TRUE(wakes_.descriptors().empty());
}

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
  // Polls at 0 s, 1 s, a frame later and 2 s, when the input ends.
  terminal_.idle(4);
  terminal_.before_poll = [&](int poll) {
    if (poll == 1) {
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

// Keys that change what the view shows and nothing on the bench: a channel, a trimmer, F.
TEST_F(LiveViewTest, AKeyThatChangesOnlyTheViewShowsOnTheNextFrame) {
  const struct {
    const char* name;
    Key key;
    std::string shown;
  } cases[] = {
      {"the next channel", extended_key(scan_code::right), "\n \u25BA1    0 unipolar"},
      {"a trimmer", character_key('2'), "VR1-2 picked"},
      {"picking by hand", character_key('f'), "picking by hand: F follows the program again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTerminal terminal;
    // The first frame, the key, and a poll after it before the input ends.
    terminal.idle(1).press(c.key).idle(2);
    show_bench_live(terminal, wakes_, open(BenchUse::view), place_, BlockGlyphs::halves);
    ASSERT_EQ(terminal.shown.size(), 2U);
    EXPECT_FALSE(shows(terminal.shown[0], c.shown)) << terminal.shown[0];
    EXPECT_TRUE(shows(terminal.shown[1], c.shown)) << terminal.shown[1];
  }
}

TEST_F(LiveViewTest, TheTrendTakesASampleEveryTwoSeconds) {
  terminal_.idle(6);
  run();
  // A poll a second, when who has the bench is asked, over five seconds: the first frame and
  // samples at 2 s and 4 s.
  EXPECT_EQ(terminal_.shown.size(), 3U);
}

// Whatever another process does to the file under the view, the view shows a bench that is
// whole, with a notice that says what it found: in the record on the frame after, of the file
// itself within a second.
TEST_F(LiveViewTest, ABenchFileChangedUnderTheViewIsOpenedAgainWithWhatWasFound) {
  const std::string path = runtime_.file("trimbench/m517.bench");
  const std::string other = runtime_.file("other.bench");
  const std::string fresh = "; set back to a fresh M-517 bench";
  struct Case {
    const char* name;
    std::function<void(BenchFile&)> change;
    std::string notice;
    bool in_record;
    const char* trimmer;  // as the view shows VR1-1 afterwards, right after the loop current
  };
  const Case cases[] = {
      {"garbage over the channels, the header whole",
       [](BenchFile& file) {
         std::memset(&file.state().channels, 0x41, sizeof file.state().channels);
       },
       "bench file " + path + " held channel 0's code 16705" + fresh, true, "mA    +0 "},
      {"the board byte", [](BenchFile& file) { file.state().header.board = Board::m539; },
       "bench file " + path + " was the M-539's bench" + fresh, true, "mA    +0 "},
      {"removed, with a second name",
       [&](BenchFile&) {
         ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
         ::unlink(path.c_str());
       },
       "the bench file was removed; the view opens the bench afresh", false, "mA    +0 "},
      {"renamed over by a bench with a trimmer turned",
       [&](BenchFile&) {
         {
           const testing::TempDir elsewhere;
           BenchFile turned = BenchFile::open(Board::m517, {elsewhere.path(), "trimbench"},
                                              BenchUse::view, "test");
           turned.state().channels[0].trimmer_positions[0] = 77;
           std::filesystem::copy_file(turned.path(), other);
         }
         ::rename(other.c_str(), path.c_str());
       },
       "the bench file was replaced; the view opens the bench afresh", false, "mA   +77 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(runtime_.file("trimbench"));
    std::filesystem::remove(other);
    ViewTerminal terminal;
    BenchFile changer = open(BenchUse::view);
    terminal.idle(6);
    // The record is looked at on every frame; the file only once a second.
    terminal.late_by = c.in_record ? std::chrono::milliseconds(0) : std::chrono::seconds(1);
    int changed_at = 0;
    terminal.before_poll = [&](int poll) {
      if (poll == 2) {
        c.change(changer);
        changed_at = static_cast<int>(terminal.shown.size());
      }
    };
    show_bench_live(terminal, wakes_, open(BenchUse::view), place_, BlockGlyphs::halves);
    ASSERT_GT(terminal.shown.size(), static_cast<std::size_t>(changed_at));
    const std::string& next = terminal.shown[static_cast<std::size_t>(changed_at)];
    EXPECT_TRUE(shows_notice(next, c.notice)) << next;
    EXPECT_TRUE(shows(next, " M-517 BENCH")) << next;
    EXPECT_TRUE(shows(terminal.last, c.trimmer)) << terminal.last;
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
  }
}

}  // namespace
}  // namespace trimbench
