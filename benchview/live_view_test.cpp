#include "benchview/live_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/board_record.h"
#include "bench/followed_board.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "console/glyphs.h"
#include "console/testing/scripted_terminal.h"
#include "meters/testing/given_meter.h"
#include "ports/testing/answering_bus.h"
#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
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
    show_bench_live(terminal_, wakes_, open(BenchUse::view), place_, LiveViewSetup{}, records_);
  }

  static bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
  }

  // The notice as the view shows it, over the rows it takes, wrapped beside the records' line
  // that ends the notice's row while the view runs; the last screen has none where nothing was
  // recorded.
  static bool shows_notice(const std::string& screen, const std::string& notice,
                           const std::string& records = "NOT RECORDED (S)") {
    const std::size_t records_width = records.empty() ? 0 : records.size() + 2;
    const std::vector<std::string> lines = wrapped(notice, screen_columns - 2 - records_width);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (!shows(screen, "\n " + lines[i] + "\n")) {
        return false;
      }
    }
    std::string last = " " + lines.back();
    if (!records.empty()) {
      last.resize(screen_columns - records.size(), ' ');
    }
    return shows(screen, "\n" + last + records + "\n");
  }
  static bool shows_last_notice(const std::string& screen, const std::string& notice) {
    return shows_notice(screen, notice, "");
  }

  testing::TempDir runtime_;
  BenchPlace place_{runtime_.path(), "trimbench"};
  testing::TempDir data_;
  ViewRecords records_{RecordsSettings{}, record_location(data_.file("records.sqlite")),
                       Board::m517};
  ViewTerminal terminal_;
  WakeSources wakes_;
};

// The bench's changes and the records' writing wake the terminal's waits while the view runs,
// and no longer after it.
TEST_F(LiveViewTest, TheBenchsChangesAndTheRecordsWritingAreWakeSourcesWhileTheViewRuns) {
  std::vector<int> sources_while_running;
  terminal_.before_poll = [&](int) {
    const std::span<const int> sources = wakes_.descriptors();
    sources_while_running.assign(sources.begin(), sources.end());
  };
  terminal_.type("q");
  run();
  EXPECT_EQ(sources_while_running.size(), 2U);
  EXPECT_NE(
      std::find(sources_while_running.begin(), sources_while_running.end(), records_.descriptor()),
      sources_while_running.end());
  EXPECT_TRUE(wakes_.descriptors().empty());
}

// S opens the serial number's field, where every printable key types, Q too, and Backspace
// takes back; Enter records the board under it from then on, and the view's end ends the
// session.
TEST_F(LiveViewTest, TheSerialNumberTypedAfterSIsRecordedFromThenOn) {
  terminal_.idle(1).type("s").idle(1).type("517-9qx").press(character_key(key_code::backspace));
  terminal_.idle(1).type("\n").idle(1).type("r").idle(1).type("q");
  run();
  const auto frame_showing = [this](const std::string& text) {
    return std::find_if(terminal_.shown.begin(), terminal_.shown.end(),
                        [&text](const std::string& screen) { return shows(screen, text); });
  };
  const auto field = frame_showing("\n SERIAL NUMBER: 517-9q_" + std::string(26, ' ') +
                                   "Enter records it, Esc leaves it\n");
  ASSERT_NE(field, terminal_.shown.end()) << terminal_.shown.back();
  const auto recording = frame_showing("recording M-517 517-9q from now");
  ASSERT_NE(recording, terminal_.shown.end()) << terminal_.shown.back();
  EXPECT_GT(recording, field);
  EXPECT_TRUE(
      shows_notice(*recording, "recording M-517 517-9q from now", "RECORDING 517-9q: 0 kept"))
      << *recording;
  // The keys act on the bench again once the field is closed.
  EXPECT_TRUE(shows(terminal_.last, " M-517 BENCH   reference 10 V")) << terminal_.last;
  EXPECT_FALSE(shows(terminal_.last, "SERIAL NUMBER")) << terminal_.last;
  RecordStore store = RecordStore::open(data_.file("records.sqlite"));
  const std::vector<SessionSummary> sessions = store.history();
  ASSERT_EQ(sessions.size(), 1U);
  EXPECT_EQ(sessions[0].serial, "517-9q");
  EXPECT_TRUE(store.session(sessions[0].id)->ended_at);
}

// Esc closes the field and records nothing; an empty field's Enter closes it too.
TEST_F(LiveViewTest, AFieldLeftRecordsNothing) {
  terminal_.idle(1).type("s12").press(character_key(0x1b)).idle(1).type("s\n").idle(1).type("r");
  terminal_.idle(1).type("q");
  run();
  EXPECT_TRUE(shows(terminal_.last, " M-517 BENCH   reference 10 V")) << terminal_.last;
  EXPECT_NE(std::find_if(terminal_.shown.begin(), terminal_.shown.end(),
                         [](const std::string& screen) {
                           return shows_notice(screen, "the serial number is as it was");
                         }),
            terminal_.shown.end());
  EXPECT_FALSE(std::filesystem::exists(data_.file("records.sqlite")));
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
    show_bench_live(terminal, wakes_, open(BenchUse::view), place_, LiveViewSetup{}, records_);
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

// A wake that comes late puts the checks it does a little after the trend's next sample: they
// share that sample's wake, and the view sleeps on until the next second.
TEST_F(LiveViewTest, WhatFallsDueWithinAFrameSharesOneWake) {
  using Clock = Terminal::Clock;
  std::vector<Clock::time_point> polls;
  terminal_.before_poll = [&](int poll) {
    polls.push_back(terminal_.now());
    terminal_.late_by = poll == 0 ? std::chrono::milliseconds(5) : Clock::duration::zero();
  };
  terminal_.idle(6);
  run();
  ASSERT_EQ(polls.size(), 6U);
  for (std::size_t i = 1; i < polls.size(); ++i) {
    EXPECT_GE(polls[i] - polls[i - 1], std::chrono::milliseconds(995)) << "poll " << i;
  }
  EXPECT_EQ(terminal_.shown.size(), 3U) << "the first frame and the samples at 2 s and 4 s";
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
    show_bench_live(terminal, wakes_, open(BenchUse::view), place_, LiveViewSetup{}, records_);
    ASSERT_GT(terminal.shown.size(), static_cast<std::size_t>(changed_at));
    const std::string& next = terminal.shown[static_cast<std::size_t>(changed_at)];
    EXPECT_TRUE(shows_notice(next, c.notice)) << next;
    EXPECT_TRUE(shows(next, " M-517 BENCH")) << next;
    EXPECT_TRUE(shows(terminal.last, c.trimmer)) << terminal.last;
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
  }
}

// One bad byte in the record of a bench that a program has: the view does not set it back under
// the program, says who has it, and goes on showing the bench the program has.
TEST_F(LiveViewTest, ABenchThatAProgramHasIsNotSetBackUnderIt) {
  const std::string path = runtime_.file("trimbench/m517.bench");
  BenchFile program = open(BenchUse::program);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  terminal_.idle(4);
  terminal_.before_poll = [&](int poll) {
    if (poll == 2) {
      program.state().channels[3].code = 4096;
    }
  };
  run();
  EXPECT_TRUE(
      shows_last_notice(terminal_.last, "bench file " + path +
                                            " held channel 3's code 4096; not set back while "
                                            "m517trim (process " +
                                            std::to_string(getpid()) +
                                            ") has the bench; the view tries again each second"))
      << terminal_.last;
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(program.state().channels[3].code, 4096) << "the program's bench as it is";
}

// A reading that the clock, set back since as found was taken, makes earlier than as found: the
// view says so.
TEST_F(LiveViewTest, AReadingThatStampsAsFoundAgainIsTold) {
  BenchFile program = open(BenchUse::program);
  SimulatedBench bus(program.state());
  testing::write_all(bus, testing::m517_unipolar_step(15, 255));
  store(program.state().record[0][0].found_at, wall_clock_milliseconds() + 60 * 60 * 1000);
  terminal_.idle(1).press(extended_key(scan_code::up)).idle(2);
  run();
  EXPECT_TRUE(
      shows_last_notice(terminal_.last,
                        "the clock went back: VR1-2's as found is stamped again with its as "
                        "left's time"))
      << terminal_.last;
}

// Whether a thread of this process sleeps on the futex word at the address, as the kernel tells.
bool asleep_on(const void* word) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", word);
  const std::string futex_call = std::to_string(SYS_futex) + " " + address + " ";
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream file(task.path() / "syscall");
    std::string call;
    std::getline(file, call);
    if (call.starts_with(futex_call)) {
      return true;
    }
  }
  return false;
}

// What the view does in a process of its own, with a patience: a view that hangs is ended, and
// told as the failure it is.
int view_in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(body());
  }
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > patience) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::yield();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// A file emptied while the watch sleeps on its futex: the wake that stops the watch cannot reach
// that sleep any more, yet the view tells what it found as for any file cut short, and its keys
// go on acting, on the bench opened afresh.
TEST_F(LiveViewTest, ABenchFileEmptiedUnderTheSleepingWatchIsToldAndTheKeysGoOn) {
  const std::string path = runtime_.file("trimbench/m517.bench");
  const int outcome = view_in_child([&] {
    ViewTerminal terminal;
    BenchFile view = open(BenchUse::view);
    const void* word = &view.state().views_waiting;
    // Then, while the watch still sleeps on the emptied file's page, the new file is replaced:
    // a second bench to leave, which waits for the watch to let go of the first.
    const std::string other = path + ".other";
    terminal.idle(3).type("j").idle(100).type("q");
    std::vector<Terminal::Clock::time_point> polled;
    terminal.before_poll = [&](int poll) {
      polled.push_back(terminal.now());
      if (poll == 2) {
        while (!asleep_on(word)) {
          std::this_thread::yield();
        }
        if (::truncate(path.c_str(), 0) != 0) {
          ::_exit(3);
        }
      }
      if (poll == 6) {
        std::filesystem::copy_file(path, other);
        std::filesystem::rename(other, path);
      }
    };
    show_bench_live(terminal, wakes_, std::move(view), place_, LiveViewSetup{}, records_);
    const std::string notice = "bench file " + path + " was of the wrong size (0 bytes, not " +
                               std::to_string(sizeof(SharedBench)) +
                               "); set back to a fresh M-517 bench";
    const auto any_shows = [&terminal](const std::string& text) {
      return std::any_of(terminal.shown.begin(), terminal.shown.end(),
                         [&text](const std::string& screen) { return shows_notice(screen, text); });
    };
    const bool told =
        terminal.finished && any_shows("channel 0 jumpered bipolar") && any_shows(notice) &&
        shows_last_notice(terminal.last,
                          "the bench file was replaced; the view opens the bench afresh");
    // Until the watch has let go of the bench it slept on, it tells nothing of the new one: the
    // view looks again every frame.
    bool every_frame = polled.size() >= 7;
    for (std::size_t poll = 3; poll < 6 && poll + 1 < polled.size(); ++poll) {
      every_frame = every_frame && polled[poll + 1] - polled[poll] <= FrameSchedule::frame_interval;
    }
    return !told ? 1 : !every_frame ? 2 : 0;
  });
  EXPECT_EQ(outcome, 0) << "-1: the view hung; -2: it ended by a signal; 1: it did not tell or "
                           "act; 2: it slept past a "
                           "frame; 3: the file could not be cut";
  EXPECT_EQ(open(BenchUse::view).state().channels[0].jumper, Jumper::bipolar)
      << "the key acted on the bench opened afresh";
}

// Another process holds the byte of those who check, while the view must open the bench afresh:
// the view does not wait for it, says so, draws every key within a frame meanwhile, and opens
// the bench on its next check once the byte is free.
TEST_F(LiveViewTest, AReopenDoesNotWaitForAnotherProcesssLock) {
  const std::string path = runtime_.file("trimbench/m517.bench");
  const std::string other = runtime_.file("other.bench");
  { open(BenchUse::view); }
  ViewTerminal terminal;
  int holder = -1;
  terminal.idle(2).type("1").idle(1).type("2").idle(4);
  terminal.before_poll = [&](int poll) {
    if (poll == 1) {
      std::filesystem::copy_file(path, other);
      holder = ::open(other.c_str(), O_RDWR | O_CLOEXEC);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 1;
      lock.l_len = 1;
      ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
      ::rename(other.c_str(), path.c_str());
    }
    if (poll == 5) {
      ::close(holder);
    }
  };
  terminal.late_by = std::chrono::seconds(1);
  show_bench_live(terminal, wakes_, open(BenchUse::view), place_, LiveViewSetup{}, records_);
  const std::string locked = "the bench file was replaced; bench file " + path +
                             " is locked by another process; the view tries again each second";
  const auto shown_at = [&](const std::string& text) {
    return std::find_if(terminal.shown.begin(), terminal.shown.end(),
                        [&](const std::string& screen) { return shows_notice(screen, text); });
  };
  EXPECT_NE(shown_at(locked), terminal.shown.end());
  EXPECT_LT(shown_at(locked), shown_at("VR1-2 picked")) << "keys act while the lock is held";
  EXPECT_TRUE(shows_last_notice(terminal.last,
                                "the bench file was replaced; the view opens the bench afresh"))
      << terminal.last;
}

}  // namespace
}  // namespace trimbench

namespace trimbench {
namespace {

using testing::GivenMeter;

RecordsSettings serial_given(const std::string& serial) {
  RecordsSettings settings;
  settings.serial = serial;
  return settings;
}

// A real board that a program drives, and a view of it that reads a given meter as its DVM, and
// records it.
class RealBoardViewTest : public LiveViewTest {
 protected:
  RealBoardViewTest() {
    FollowedBoard followed(std::make_unique<testing::AnsweringBus>(),
                           BenchFile::open(real_, place_, BenchUse::program, "m517trim"));
    testing::write_all(followed, testing::m517_unipolar_step(15, 255));
  }

  void run() {
    LiveViewSetup setup;
    setup.meters = {parse_meter_address("tcp-raw/10.0.0.5/5025"), std::nullopt};
    setup.open_meter = [this](const MeterAddress&, Quantity quantity) {
      auto meter = std::make_unique<GivenMeter>(
          quantity, ScpiIdentity{"HEWLETT-PACKARD", "34401A", "3146A12345", "11-5-2"});
      dvm_ = meter.get();
      return meter;
    };
    show_bench_live(terminal_, wakes_, BenchFile::open(real_, place_, BenchUse::view, "benchview"),
                    place_, setup, recording_);
  }

  // The session the view recorded of the board, as its store keeps it.
  std::optional<SessionRecord> session() {
    RecordStore store = RecordStore::open(data_.file("real.sqlite"));
    const std::vector<SessionSummary> sessions = store.history();
    if (sessions.empty()) {
      return std::nullopt;
    }
    return store.session(sessions.front().id);
  }

  StateHistory history() {
    const BenchFile file = BenchFile::open(real_, place_, BenchUse::view, "test");
    return state_history(file.state(), 0, CalibrationState::unipolar_voltage);
  }

  BenchName real_{Board::m517, BenchKind::real_board};
  GivenMeter* dvm_ = nullptr;
  ViewRecords recording_{serial_given("517-0042"), record_location(data_.file("real.sqlite")),
                         Board::m517};
};

// Only settled readings of a meter that does not fail are recorded: the first as found, each
// that differs as left, each with the meter and its time; the records take them with the
// meter's whole identity.
TEST_F(RealBoardViewTest, SettledReadingsGoIntoTheRecordAndNoneWhileFailingOrSettling) {
  const std::vector<std::function<void()>> before_each_poll = {
      [&] { dvm_->give(4.9977); },
      [&] { dvm_->give(4.9977); },
      [&] { dvm_->give(4.9977); },
      [&] { dvm_->fail("no answer from tcp-raw/10.0.0.5/5025 for 2 s"); },
      [&] { dvm_->give(4.9990); },
      [&] { dvm_->give(4.9988); },
      [&] { dvm_->give(4.9988); },
      [&] { dvm_->give(4.9988); },
  };
  terminal_.idle(before_each_poll.size() + 2);
  terminal_.before_poll = [&](int poll) {
    if (poll > 0 && static_cast<std::size_t>(poll) <= before_each_poll.size()) {
      before_each_poll[static_cast<std::size_t>(poll) - 1]();
    }
  };
  const std::uint64_t before = wall_clock_milliseconds();
  run();
  const StateHistory record = history();
  ASSERT_TRUE(record.as_found && record.as_left);
  EXPECT_EQ(record.as_found->reading, 49977);
  EXPECT_EQ(record.as_found->meter, "HEWLETT-PACKARD,34401A,3146A12345,11-5-2");
  EXPECT_GE(record.as_found->at, before);
  EXPECT_EQ(record.as_left->reading, 49988);
  EXPECT_GE(record.as_left->at, record.as_found->at);
  EXPECT_TRUE(shows(terminal_.last, " M-517 REAL BOARD")) << terminal_.last;
  EXPECT_TRUE(shows(terminal_.last, "DVM 4.9988 V   ON TARGET")) << terminal_.last;
  EXPECT_TRUE(shows(terminal_.last, " DVM  HEWLETT-PACKARD 34401A 3146A12345")) << terminal_.last;
  const std::optional<SessionRecord> recorded = session();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->serial, "517-0042");
  const StateResult& unipolar = recorded->states.front();
  ASSERT_TRUE(unipolar.as_found && unipolar.as_left);
  EXPECT_EQ(unipolar.as_found->reading.text(), "4.9977");
  EXPECT_EQ(unipolar.as_found->at, static_cast<Milliseconds>(*record.as_found->at));
  EXPECT_EQ(unipolar.as_found->trimmer_position, std::nullopt) << "a real trimmer's is unknown";
  EXPECT_EQ(unipolar.as_left->reading.text(), "4.9988");
  const auto dvm = std::find_if(recorded->meters.begin(), recorded->meters.end(),
                                [](const MeterIdentity& meter) { return meter.role == "DVM"; });
  ASSERT_NE(dvm, recorded->meters.end());
  EXPECT_EQ(std::tie(dvm->maker, dvm->model, dvm->serial, dvm->firmware),
            std::tie("HEWLETT-PACKARD", "34401A", "3146A12345", "11-5-2"));
}

// A fault is told in words on the view, which goes on; so does a reading still settling.
TEST_F(RealBoardViewTest, AFaultIsToldInWordsAndTheViewGoesOn) {
  terminal_.idle(3);
  terminal_.before_poll = [&](int poll) {
    if (poll == 1) {
      dvm_->fail("no answer from tcp-raw/10.0.0.5/5025 for 2 s");
    }
  };
  run();
  EXPECT_TRUE(shows(terminal_.last, "DVM FAILING")) << terminal_.last;
  EXPECT_TRUE(shows(terminal_.last, "\n DVM: no answer from\n")) << terminal_.last;
  EXPECT_TRUE(shows(terminal_.last, "\n tcp-raw/10.0.0.5/5025 for 2 s, trying\n again\n"))
      << terminal_.last;
  EXPECT_FALSE(history().as_found);
  const std::optional<SessionRecord> recorded = session();
  ASSERT_TRUE(recorded);
  EXPECT_FALSE(recorded->states.front().as_found);
}

// The keys that would adjust a board say in one line that a real board is adjusted by hand, and
// change nothing; those that pick and view work as on the simulated bench.
TEST_F(RealBoardViewTest, KeysThatAdjustSayARealBoardIsAdjustedByHandAndViewKeysWork) {
  for (const Key& key :
       {extended_key(scan_code::up), extended_key(scan_code::page_down), character_key('j'),
        character_key('R'), character_key('h'), character_key('C'), character_key('a')}) {
    SCOPED_TRACE(key.text);
    ViewTerminal terminal;
    terminal.idle(1).press(key).idle(1);
    show_bench_live(terminal, wakes_, BenchFile::open(real_, place_, BenchUse::view, "benchview"),
                    place_, LiveViewSetup{}, records_);
    EXPECT_TRUE(shows_last_notice(terminal.last,
                                  "a real board is adjusted by hand: this key changes only a "
                                  "simulated bench"))
        << terminal.last;
    const BenchFile file = BenchFile::open(real_, place_, BenchUse::view, "test");
    EXPECT_EQ(unfit_record(file.state(), real_), std::nullopt) << "no model set";
  }
  ViewTerminal terminal;
  terminal.idle(1).press(extended_key(scan_code::right)).idle(1);
  show_bench_live(terminal, wakes_, BenchFile::open(real_, place_, BenchUse::view, "benchview"),
                  place_, LiveViewSetup{}, records_);
  EXPECT_TRUE(shows(terminal.last, "picking by hand")) << terminal.last;
  EXPECT_TRUE(shows(terminal.last, "\n \u25BA1    0\n")) << terminal.last;
}

}  // namespace
}  // namespace trimbench
