#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bench/shared_bench.h"
#include "ports/testing/temp_dir.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using nlohmann::json;
using testing::PtySession;

// One private bench shared by the programs and benchview of one test, as on a real bench.
class BenchEndToEnd : public ::testing::Test {
 public:
  std::vector<std::string> environment() const {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "XDG_RUNTIME_DIR=" + runtime_.path()};
  }

  testing::PipeRun benchview(const std::string& board, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--board", board});
    return testing::run_with_pipes(BENCHVIEW_PATH, environment(), "", arguments);
  }

  json dump(const std::string& board) {
    const testing::PipeRun run = benchview(board, {"--dump"});
    EXPECT_TRUE(testing::exited_with(run.status, 0));
    return json::parse(run.output);
  }

  std::string bench_path(const std::string& board) const {
    return runtime_.file("trimbench/" + board + ".bench");
  }

  void set(const std::string& board, const std::string& setting) {
    EXPECT_TRUE(testing::exited_with(benchview(board, {"--set", setting}).status, 0)) << setting;
  }

 private:
  testing::TempDir runtime_;
};

TEST_F(BenchEndToEnd, TheViewFollowsAProgramsWritesAndEndsOnQ) {
  PtySession view(BENCHVIEW_PATH, environment(), 25, 80, {"--board", "m517"});
  ASSERT_TRUE(view.wait_for_text(1, "M-517 BENCH   reference 5 V")) << view.screen_text();
  EXPECT_TRUE(view.wait_for_text(1, "no program has the bench"));
  // A frame may come in pieces, so whole rows are waited for.
  const std::string channel_0 =
      " ►0    0 unipolar  0.00000 V 19.97992 mA    +0 ↓1270     +0 ↑57       +0 ↑809";
  EXPECT_TRUE(view.wait_until([&] { return view.row_text(3) == channel_0; })) << view.row_text(3);

  // m517ex1 sets channel 0 to 5 V; the bench keeps it after the program has ended.
  EXPECT_TRUE(testing::exited_with(
      testing::run_with_pipes(M517EX1_PATH, environment(), "0\n5\n").status, 0));
  EXPECT_TRUE(view.wait_until([&] { return view.row_text(3).starts_with(" ►0 4095 unipolar"); }))
      << view.row_text(3);
  EXPECT_TRUE(view.wait_for_text(12, "WRITES 704←15  705←255"));

  view.type("\x1b[A");  // the up arrow turns VR1-2 a fine step
  EXPECT_TRUE(view.wait_for_text(3, "+1 ↑56"));
  EXPECT_EQ(dump("m517")["channels"][0]["trimmers"]["VR1-2"], 1);

  view.type("q");
  EXPECT_TRUE(testing::exited_with(view.wait_exit(), 0));
  EXPECT_TRUE(view.terminal_restored());
}

// The bench as it stood stays whole above the shell's prompt, on a terminal of just 25 rows,
// printed after an alternate screen or left as drawn without one; the keys' rows mean nothing
// once the view has ended, and make room for the prompt. SIGTERM and SIGINT end it so too, and
// then it dies of them.
TEST_F(BenchEndToEnd, TheLastViewKeepsItsTitleAndLeavesOutTheKeys) {
  const std::string title = " M-517 BENCH   reference 5 V";
  for (const std::string terminal : {"xterm-256color", "vt100"}) {
    for (const int signal_number : {0, SIGTERM, SIGINT}) {
      SCOPED_TRACE(terminal + " " + (signal_number == 0 ? "Q" : sigabbrev_np(signal_number)));
      std::vector<std::string> settings = environment();
      settings[0] = "TERM=" + terminal;
      PtySession view(BENCHVIEW_PATH, settings, 25, 80, {"--board", "m517"});
      ASSERT_TRUE(view.wait_for_text(20, "OUT 716=255")) << view.screen_text();
      ASSERT_TRUE(view.wait_until([&] { return !view.row_text(25).empty(); }));
      const std::string keys_rows[] = {view.row_text(24), view.row_text(25)};
      if (signal_number == 0) {
        view.type("Q");
        EXPECT_TRUE(testing::exited_with(view.wait_exit(), 0));
      } else {
        view.signal(signal_number);
        const std::optional<int> status = view.wait_exit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number) << *status;
      }
      EXPECT_TRUE(view.row_text(1).starts_with(title)) << view.screen_text();
      EXPECT_TRUE(view.row_text(1).ends_with("no program has the bench")) << view.screen_text();
      EXPECT_TRUE(view.row_text(20).starts_with(" OUT 716=255")) << view.screen_text();
      for (const std::string& keys : keys_rows) {
        EXPECT_EQ(view.screen_text().find(keys), std::string::npos) << view.screen_text();
      }
      // The prompt comes on the first row below the view.
      EXPECT_EQ(view.cursor().row, 23) << view.screen_text();
      EXPECT_EQ(view.cursor().column, 1);
      EXPECT_TRUE(view.terminal_restored());
    }
  }
}

// Ctrl+Z gives the terminal back and stops the view, as the shell's suspend key does; once
// continued, it takes the terminal again and draws the view whole.
TEST_F(BenchEndToEnd, CtrlZSuspendsTheViewAndItComesBackWhole) {
  PtySession view(BENCHVIEW_PATH, environment(), 25, 80, {"--board", "m517"});
  ASSERT_TRUE(view.wait_for_text(20, "OUT 716=255")) << view.screen_text();
  view.type("\x1a");
  ASSERT_TRUE(view.wait_stopped());
  EXPECT_TRUE(view.terminal_restored());
  view.forget_screen();
  view.signal(SIGCONT);
  EXPECT_TRUE(view.wait_for_text(20, "OUT 716=255")) << view.screen_text();
  EXPECT_TRUE(view.wait_for_text(1, "M-517 BENCH"));
  EXPECT_TRUE(testing::keys_raw(view.modes()));
  view.type("q");
  EXPECT_TRUE(testing::exited_with(view.wait_exit(), 0));
  EXPECT_TRUE(view.terminal_restored());
}

// Without an alternate screen, a signal that ends the view at once leaves it as drawn, keys and
// all, and the shell's next line below it, the view scrolled up a row to make room.
TEST_F(BenchEndToEnd, WithoutAnAlternateScreenAnEndingSignalLeavesTheLineBelowTheView) {
  for (const std::string terminal : {"vt100", "linux"}) {
    for (const int signal_number : {SIGQUIT, SIGHUP}) {
      SCOPED_TRACE(terminal + " " + sigabbrev_np(signal_number));
      std::vector<std::string> settings = environment();
      settings[0] = "TERM=" + terminal;
      PtySession view(BENCHVIEW_PATH, settings, 25, 80, {"--board", "m517"});
      ASSERT_TRUE(view.wait_for_text(20, "OUT 716=255")) << view.screen_text();
      ASSERT_TRUE(view.wait_until([&] { return !view.row_text(25).empty(); }));
      const std::string last_row = view.row_text(25);
      view.signal(signal_number);
      const std::optional<int> status = view.wait_exit();
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number) << *status;
      EXPECT_EQ(view.row_text(24), last_row) << view.screen_text();
      EXPECT_TRUE(view.cursor_on_the_line_below())
          << view.cursor().row << "," << view.cursor().column << "\n"
          << view.screen_text();
      EXPECT_TRUE(view.terminal_restored());
    }
  }
}

// What benchview leaves of a bench of its own, run in a terminal with these descriptors closed:
// first the bench is made with a trimmer turned, and set back a version if asked, then the
// command runs, and a live view is asked to end with Q.
struct ClosedCommand {
  const char* name;
  std::vector<std::string> arguments;
  bool older_bench;
  bool live;
};

std::string bench_after(const ClosedCommand& command, std::vector<int> closed) {
  const testing::TempDir runtime;
  const std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                                "XDG_RUNTIME_DIR=" + runtime.path()};
  const std::string path = runtime.file("trimbench/m517.bench");
  EXPECT_TRUE(testing::exited_with(testing::run_with_pipes(BENCHVIEW_PATH, environment, "",
                                                           {"--board", "m517", "--set", "VR1-1=7"})
                                       .status,
                                   0));
  if (command.older_bench) {
    const std::uint32_t older = bench_version - 1;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(pwrite(fd, &older, sizeof older, offsetof(SharedBench, header.version)),
              static_cast<ssize_t>(sizeof older));
    close(fd);
  }
  std::vector<std::string> arguments = {"--board", "m517"};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  PtySession run(BENCHVIEW_PATH, environment, 25, 80, arguments, {.closed = std::move(closed)});
  if (command.live) {
    run.type("q");
  }
  EXPECT_TRUE(run.wait_exit().has_value());
  // When each bench was made differs from run to run, and from what is compared.
  std::string left = testing::file_text(path);
  if (left.size() == sizeof(SharedBench)) {
    left.replace(offsetof(SharedBench, header.made_at), sizeof(std::uint64_t),
                 sizeof(std::uint64_t), '\0');
  }
  return left;
}

// A closed standard descriptor is never the bench file: benchview's JSON, its notice, its keys
// and its screen go to nowhere or come from nowhere, and the bench changes only as the same
// command changes it with every descriptor open.
TEST(BenchviewDescriptors, AClosedStandardDescriptorLeavesTheBenchAsTheCommandSetsIt) {
  const ClosedCommand commands[] = {
      {"--dump", {"--dump"}, false, false},
      {"--set with a notice", {"--set", "VR1-2=150"}, true, false},
      {"the live view", {}, false, true},
  };
  for (const ClosedCommand& command : commands) {
    const std::string expected = bench_after(command, {});
    ASSERT_EQ(expected.size(), sizeof(SharedBench)) << command.name;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      SCOPED_TRACE(::testing::Message() << command.name << " with descriptor " << fd << " closed");
      const std::string left = bench_after(command, {fd});
      ASSERT_EQ(left.size(), expected.size());
      std::size_t first_change = 0;
      while (first_change < left.size() && left[first_change] == expected[first_change]) {
        ++first_change;
      }
      EXPECT_EQ(first_change, left.size()) << "the bench differs from byte " << first_change;
    }
  }
}

// The large characters as a person reads them off a screen of whole cells, five rows each.
const std::map<std::vector<std::string>, char> large_characters = {
    {{"###", "# #", "# #", "# #", "###"}, '0'}, {{"  #", "  #", "  #", "  #", "  #"}, '1'},
    {{"###", "  #", "###", "#  ", "###"}, '2'}, {{"###", "  #", "###", "  #", "###"}, '3'},
    {{"# #", "# #", "###", "  #", "  #"}, '4'}, {{"###", "#  ", "###", "  #", "###"}, '5'},
    {{"###", "#  ", "###", "# #", "###"}, '6'}, {{"###", "  #", "  #", "  #", "  #"}, '7'},
    {{"###", "# #", "###", "# #", "###"}, '8'}, {{"###", "# #", "###", "  #", "###"}, '9'},
    {{"   ", "   ", "###", "   ", "   "}, '-'}, {{" ", " ", " ", " ", "#"}, '.'},
};

// A reading drawn large in rows first_row to first_row + 4, read right to left from the last
// column that shows a cell of it: characters a column apart, the point one column wide and
// the rest three. A '?' stands for what reads as none of them.
std::string read_large_text(const PtySession& session, int first_row, int first_column,
                            int last_column) {
  const auto picture = [&](int left, int width) {
    std::vector<std::string> rows;
    for (int row = first_row; row < first_row + 5; ++row) {
      std::string cells;
      for (int column = left; column < left + width; ++column) {
        cells += column >= first_column && session.cell(row, column).text == "#" ? '#' : ' ';
      }
      rows.push_back(cells);
    }
    return rows;
  };
  const auto blank = [](const std::vector<std::string>& rows) {
    return std::all_of(rows.begin(), rows.end(),
                       [](const std::string& row) { return row.find('#') == std::string::npos; });
  };
  int right = last_column;
  while (right >= first_column && blank(picture(right, 1))) {
    --right;
  }
  std::string text;
  while (right >= first_column && !blank(picture(right, 1))) {
    const auto one = large_characters.find(picture(right, 1));
    const bool point = one != large_characters.end() && one->second == '.';
    const int width = point ? 1 : 3;
    const auto found = large_characters.find(picture(right - width + 1, width));
    text.insert(text.begin(), found == large_characters.end() ? '?' : found->second);
    right -= width + 1;
  }
  return text;
}

// Outside UTF-8 the half blocks would go out as stand-ins of either half, or as whole blocks:
// the meter's reading is drawn in whole cells, five rows high, and read back as it shows, with
// the trend as plain marks below it. Both on the screen and on what stays of it.
TEST_F(BenchEndToEnd, OutsideUtf8TheMetersReadingIsDrawnInWholeCells) {
  PtySession program(M517TRIM_PATH, environment());
  ASSERT_TRUE(program.wait_for_text(3, "CALABRATION PROGRAM"));
  std::string reading;
  ASSERT_TRUE(program.wait_until([&] {
    reading = dump("m517")["meters"]["dvm"].value("text", "");
    return !reading.empty();
  }));
  reading.erase(reading.find(' '));
  for (const std::string terminal : {"xterm-256color", "screen-256color"}) {
    SCOPED_TRACE(terminal);
    std::vector<std::string> settings = environment();
    settings[0] = "TERM=" + terminal;
    settings[1] = "LANG=C";
    PtySession view(BENCHVIEW_PATH, settings, 25, 80, {"--board", "m517"});
    EXPECT_TRUE(view.wait_until([&] { return read_large_text(view, 14, 1, 39) == reading; }))
        << reading << "\n"
        << view.screen_text();
    // The newest sample last, of a steady reading: a level mark.
    EXPECT_TRUE(view.wait_until([&] { return view.cell(19, 31).text == "-"; }))
        << view.screen_text();
    EXPECT_EQ(view.row_text(19).substr(0, 40).find_first_not_of(" _-'"), std::string::npos)
        << view.screen_text();
    view.type("Q");
    EXPECT_TRUE(testing::exited_with(view.wait_exit(), 0));
    EXPECT_EQ(read_large_text(view, 14, 1, 39), reading) << view.screen_text();
    EXPECT_EQ(view.screen_text().find('"'), std::string::npos) << view.screen_text();
  }
  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
}

TEST_F(BenchEndToEnd, ASecondProgramOnTheSameBenchIsRefused) {
  PtySession program(M517TRIM_PATH, environment());
  ASSERT_TRUE(program.wait_for_text(3, "CALABRATION PROGRAM"));
  const testing::PipeRun second = testing::run_with_pipes(M517EX1_PATH, environment(), "0\n5\n");
  EXPECT_TRUE(testing::exited_with(second.status, 2));
  EXPECT_EQ(dump("m517")["held_by"], json({{"program", "m517trim"}, {"pid", program.pid()}}));
  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
}

// Without a terminal on both its input and its output, the live view would show nothing or read
// no key: benchview says what it needs, in one line, before it opens the bench.
TEST_F(BenchEndToEnd, TheLiveViewWithoutATerminalIsRefusedInOneLine) {
  const std::string refused =
      "benchview: the live view needs a terminal; without one, give --dump, --report, --set, "
      "--reset or --save";
  const testing::PipeRun piped = benchview("m517", {});
  EXPECT_TRUE(testing::exited_with(piped.status, 2));
  EXPECT_EQ(piped.errors, refused + "\n");
  EXPECT_EQ(piped.output, "");

  const testing::TempDir elsewhere;
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int file = open(elsewhere.file("screen").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::pair<const char*, testing::Redirection> halves[] = {
      {"input from /dev/null", {.closed = {}, .input = nothing}},
      {"output to a file", {.closed = {}, .output = file}},
  };
  for (const auto& [name, redirection] : halves) {
    SCOPED_TRACE(name);
    PtySession run(BENCHVIEW_PATH, environment(), 25, 80, {"--board", "m517"}, redirection);
    EXPECT_TRUE(testing::exited_with(run.wait_exit(), 2));
    EXPECT_EQ(run.row_text(1), refused.substr(0, 80));
  }
  close(nothing);
  close(file);
  EXPECT_EQ(testing::file_text(elsewhere.file("screen")), "");
  EXPECT_EQ(access(bench_path("m517").c_str(), F_OK), -1) << "no bench is made";
}

// A failure while the view runs, here its watch of the bench refused a thread by the user's
// process limit, is told in one line once the terminal is itself again, with exit status 1.
TEST(BenchviewFailure, AFailureWhileTheViewRunsIsToldInOneLineOnTheRestoredTerminal) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run benchview as a user held to one process";
  }
  constexpr uid_t nobody = 65534;
  const testing::TempDir runtime;
  ASSERT_EQ(chown(runtime.path().c_str(), nobody, nobody), 0);
  // A copy that the user may run, wherever this build lies.
  const testing::TempDir programs;
  ASSERT_EQ(chmod(programs.path().c_str(), 0755), 0);
  const std::string program = programs.file("benchview");
  std::filesystem::copy_file(BENCHVIEW_PATH, program);
  // The leak check at the end would need a thread of its own.
  PtySession view("/usr/bin/setpriv",
                  {"TERM=xterm-256color", "LANG=C.UTF-8", "XDG_RUNTIME_DIR=" + runtime.path(),
                   "ASAN_OPTIONS=detect_leaks=0"},
                  25, 80,
                  {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/prlimit",
                   "--nproc=1", program, "--board", "m517"});
  EXPECT_TRUE(testing::exited_with(view.wait_exit(), 1));
  EXPECT_TRUE(view.terminal_restored());
  const std::string told = view.screen_text();
  EXPECT_NE(told.find("benchview: cannot watch the bench for changes: "), std::string::npos)
      << told;
}

// Another process keeps the bench file locked: a program and benchview wait for it a second and
// a half at most, side by side here, then refuse in one line, the terminal as it was.
TEST_F(BenchEndToEnd, AForeignLockIsRefusedAfterABoundedWait) {
  set("m517", "reference=5");
  const int other = open(bench_path("m517").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 1;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  const std::string locked =
      "bench file " + bench_path("m517") + " is locked by another process, still after 1.5 s";

  PtySession program(M517TRIM_PATH, environment());
  const testing::PipeRun view = benchview("m517", {"--dump"});
  EXPECT_TRUE(testing::exited_with(view.status, 2));
  EXPECT_EQ(view.errors, "benchview: " + locked + "\n");
  EXPECT_EQ(view.output, "");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 2));
  EXPECT_TRUE(program.terminal_restored());
  std::string shown = program.screen_text();
  std::erase(shown, '\n');  // the line runs on over the terminal's next row
  EXPECT_NE(shown.find("m517trim: " + locked), std::string::npos) << program.screen_text();
  close(other);
}

// What the step screen asks of the operator.
struct Step {
  int channel;
  std::string trimmer;  // "VR1-2"
  std::string meter;    // "dvm" or "dam"
  std::string target;   // "4.9988 V"
  std::string state;    // the calibration state, as the bench names it
  std::string jumper;   // as row 18 asks for it
};

std::optional<Step> read_step(const PtySession& session) {
  static const std::regex row_9(
      R"(D/A CH = +(\d+) +Trim +VR +(\d+) +- +(\d) +UNTILL (DVM|DAM) = ([-0-9.]+ (V|mA)))");
  std::smatch found;
  const std::string line = session.row_text(9);
  if (!std::regex_search(line, found, row_9)) {
    return std::nullopt;
  }
  const bool loop = session.row_text(17).find("CURRENT LOOP") != std::string::npos;
  const std::string row_18 = session.row_text(18);
  const bool bipolar = row_18.find("SET TO 1-2") != std::string::npos;
  if (!bipolar && row_18.find("SET TO 2-3") == std::string::npos) {
    return std::nullopt;
  }
  Step step;
  step.channel = std::stoi(found[1]);
  step.trimmer = "VR" + found[2].str() + "-" + found[3].str();
  step.meter = found[4] == "DVM" ? "dvm" : "dam";
  step.target = found[5];
  step.state = loop ? "current_loop" : bipolar ? "bipolar" : "unipolar";
  step.jumper = bipolar ? "bipolar" : "unipolar";
  // A frame arrives in pieces: until the rows agree with each other, part of them is the
  // screen before.
  const auto trim_group = loop ? "3" : bipolar ? "1" : "2";
  const auto target = loop ? "4.0000 mA" : bipolar ? "0.0000 V" : "4.9988 V";
  if (std::stoi(found[2]) != step.channel + 1 || found[3] != trim_group || step.target != target) {
    return std::nullopt;
  }
  return step;
}

// The operator: reads the step screen, sets the jumpers it names, and turns the trimmer until
// the meter reads the target, as one would at the bench, by the meter alone.
class Operator {
 public:
  Operator(BenchEndToEnd& bench, std::string board, PtySession& program)
      : bench_(bench), board_(std::move(board)), program_(program) {}

  // Waits for the screen to show the channel and state, sets the jumper it names, and turns
  // the trimmer until the meter reads the target.
  void calibrate(int channel, const std::string& state) {
    const std::optional<Step> step = set_up(channel, state);
    ASSERT_TRUE(step);
    SCOPED_TRACE(step->trimmer + " to " + step->target);
    const double target = std::stod(step->target);
    const int start = position(*step);
    const double at_start = reading(*step);
    EXPECT_NE(text(*step), step->target) << "as found, the channel is off its target";
    bench_.set(board_, step->trimmer + "=" + std::to_string(start + 200));
    const double slope = (reading(*step) - at_start) / 200;
    ASSERT_NE(slope, 0) << "the trimmer moves the meter";
    int turned_to = start + static_cast<int>(std::lround((target - at_start) / slope));
    bench_.set(board_, step->trimmer + "=" + std::to_string(turned_to));
    for (int tries = 0; tries < 20 && text(*step) != step->target; ++tries) {
      turned_to += reading(*step) < target ? 1 : -1;
      bench_.set(board_, step->trimmer + "=" + std::to_string(turned_to));
    }
    expect_reads_target(*step);
  }

  // Comes back to a state trimmed before: with its jumpers set, the meter reads the target
  // without a turn of the trimmer.
  void check(int channel, const std::string& state) {
    const std::optional<Step> step = set_up(channel, state);
    ASSERT_TRUE(step);
    expect_reads_target(*step);
  }

 private:
  std::optional<Step> set_up(int channel, const std::string& state) {
    std::optional<Step> step;
    const bool shown = program_.wait_until([&] {
      step = read_step(program_);
      return step && step->channel == channel && step->state == state;
    });
    EXPECT_TRUE(shown) << program_.screen_text();
    if (!shown) {
      return std::nullopt;
    }
    bench_.set(board_, "ch" + std::to_string(channel) + ".jumper=" + step->jumper);
    return step;
  }

  void expect_reads_target(const Step& step) {
    const json shown = meter(step);
    EXPECT_EQ(shown["text"], step.target);
    EXPECT_EQ(shown["connected"],
              json::array({{{"channel", step.channel}, {"state", step.state}}}));
  }

  int position(const Step& step) {
    return bench_.dump(
        board_)["channels"][static_cast<std::size_t>(step.channel)]["trimmers"][step.trimmer];
  }

  // The program writes the jig's routing again on every pass, and the loop of the M-517's
  // channels 4 and 5 is open between two of those writes: a meter read just then, with the
  // program held up there, shows nothing connected, as a glance between two relay clicks would.
  // The operator looks again.
  json meter(const Step& step) {
    json shown;
    for (int looks = 0; looks < 5; ++looks) {
      shown = bench_.dump(board_)["meters"][step.meter];
      if (shown["status"] == "reading") {
        break;
      }
    }
    return shown;
  }

  double reading(const Step& step) {
    const json shown = meter(step);
    EXPECT_EQ(shown["status"], "reading") << shown.dump();
    return shown.value("reading", 0.0);
  }

  std::string text(const Step& step) { return meter(step).value("text", ""); }

  BenchEndToEnd& bench_;
  std::string board_;
  PtySession& program_;
};

TEST_F(BenchEndToEnd, AnOperatorCalibratesAnM517ByTheScreenAndTheMeter) {
  PtySession program(M517TRIM_PATH, environment());
  Operator person(*this, "m517", program);
  person.calibrate(0, "unipolar");
  program.type("b");
  person.calibrate(0, "bipolar");
  program.type("a");
  person.calibrate(0, "current_loop");
  // Channel 4's loop runs through both low relay bytes.
  program.type("++++");
  person.calibrate(4, "current_loop");
  program.type("+vb");
  person.calibrate(5, "bipolar");

  // Back on channel 0, each of its states still reads its target.
  program.type("+vu");
  person.check(0, "unipolar");
  program.type("b");
  person.check(0, "bipolar");
  program.type("a");
  person.check(0, "current_loop");

  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
}

TEST_F(BenchEndToEnd, AnOperatorCalibratesAnM539ByTheScreenAndTheMeter) {
  constexpr std::string_view right_arrow = "\x1b[C";
  constexpr std::string_view left_arrow = "\x1b[D";
  PtySession program(M_539_PATH, environment());
  Operator person(*this, "m539", program);
  person.calibrate(0, "unipolar");
  program.type("b");
  person.calibrate(0, "bipolar");
  program.type("a");
  person.calibrate(0, "current_loop");
  program.type(left_arrow);
  person.calibrate(7, "current_loop");
  program.type("vb");
  person.calibrate(7, "bipolar");

  program.type(right_arrow);
  program.type("u");
  person.check(0, "unipolar");

  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
}

// The keys that the panel gives for a turn, coarse ones then fine ones, as a terminal sends them;
// none where the row shows no turn.
std::string keys_of_turn(const std::string& panel) {
  static const std::regex turn(R"(DIGITS  (↑|↓)(\d+)(: (\d+) (PgUp|PgDn))?( (\d+) (↑|↓))?$)");
  std::smatch found;
  if (!std::regex_search(panel, found, turn)) {
    return "";
  }
  const bool whole_turn = !found[3].matched;
  const int coarse = found[4].matched ? std::stoi(found[4]) : 0;
  std::string keys;
  for (int step = 0; step < coarse; ++step) {
    keys += found[5] == "PgUp" ? "\x1b[5~" : "\x1b[6~";
  }
  // The turn in fine steps alone, or the fine steps after the coarse ones.
  const int fine = whole_turn ? std::stoi(found[2]) : found[7].matched ? std::stoi(found[7]) : 0;
  const bool up = whole_turn ? found[1] == "↑" : found[8] == "↑";
  for (int step = 0; step < fine; ++step) {
    keys += up ? "\x1b[A" : "\x1b[B";
  }
  return keys;
}

// Follow mode beside m517trim: the view picks the channel and the trimmer that the jig routes,
// the up arrow turns that trimmer, and the panel counts the turns down to ON TARGET.
TEST_F(BenchEndToEnd, FollowingTheProgramTheOperatorOnlyTurns) {
  PtySession program(M517TRIM_PATH, environment());
  ASSERT_TRUE(program.wait_for_text(3, "CALABRATION PROGRAM"));
  PtySession view(BENCHVIEW_PATH, environment(), 25, 80, {"--board", "m517"});
  ASSERT_TRUE(view.wait_for_text(21, " CH 0 UNIPOLAR  VR1-2→4.9988 V")) << view.screen_text();
  EXPECT_TRUE(view.wait_for_text(24, " F follow ON"));

  program.type("+");
  ASSERT_TRUE(view.wait_for_text(21, " CH 1 UNIPOLAR  VR2-2→4.9988 V")) << view.screen_text();
  EXPECT_TRUE(view.wait_until([&] { return view.row_text(4).starts_with(" ►1"); }));
  EXPECT_EQ(view.cell(4, 60).background, 7) << "VR2-2 picked";
  view.type("\x1b[A");
  EXPECT_TRUE(
      view.wait_until([&] { return dump("m517")["channels"][1]["trimmers"]["VR2-2"] == 1; }));

  // The keys that the panel gives for the turn, once it shows the step just turned (its row is
  // drawn before the notice's): coarse ones, then fine ones.
  ASSERT_TRUE(view.wait_for_text(23, "VR2-2 at 1 fine step")) << view.screen_text();
  std::string keys;
  std::string panel;
  ASSERT_TRUE(view.wait_until([&] {
    panel = view.row_text(21);
    keys = keys_of_turn(panel);
    return !keys.empty();
  })) << view.screen_text();
  view.type(keys);
  EXPECT_TRUE(view.wait_until([&] { return view.row_text(21).ends_with(" ON TARGET"); }))
      << view.screen_text();
  EXPECT_EQ(dump("m517")["program_asks"]["on_target"], true);

  // By hand, the view stays on its channel while the program moves on.
  view.type("f");
  EXPECT_TRUE(view.wait_for_text(24, " F by hand"));
  program.type("+");
  ASSERT_TRUE(view.wait_for_text(21, " CH 2 UNIPOLAR")) << view.screen_text();
  EXPECT_TRUE(view.row_text(4).starts_with(" ►1")) << view.screen_text();

  view.type("q");
  EXPECT_TRUE(testing::exited_with(view.wait_exit(), 0));
  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
}

// A script trims both boards, every state, by what the bench says the program asks for: it sets
// the jumper that the state needs, finds the trimmer's position by search with relative turns,
// and ends with the report's verdict. Beside the operator above, who reads the program's screen,
// it shows that the screen and the bench agree.
class ScriptedTrim {
 public:
  ScriptedTrim(BenchEndToEnd& bench, std::string board, PtySession& program)
      : bench_(bench), board_(std::move(board)), program_(program) {}

  void trim(int channel, const std::string& state) {
    SCOPED_TRACE("channel " + std::to_string(channel) + " " + state);
    json asks;
    json writes_before;
    const bool routed = program_.wait_until([&] {
      const json bench = bench_.dump(board_);
      // The program routes a state by several writes, and some of them open a way that the next
      // closes again: only two looks in a row that find the same writes see the routing it ends
      // with.
      const bool settled = bench["last_writes"] == writes_before;
      writes_before = bench["last_writes"];
      asks = bench["program_asks"];
      // M-539's main screen gives the board 0 V before its first step gives the calibration
      // point, and for that code the bench claims no target.
      return settled && asks.is_object() && asks["channel"] == channel && asks["state"] == state &&
             !asks["target"].is_null();
    });
    ASSERT_TRUE(routed) << asks.dump() << "\n" << program_.screen_text();
    if (!asks["jumper_fits"].get<bool>()) {
      bench_.set(board_, "ch" + std::to_string(channel) +
                             ".jumper=" + asks["jumper_needed"].get<std::string>());
      asks = bench_.dump(board_)["program_asks"];
    }
    const std::string trimmer = asks["trimmer"];
    // Two readings a hundred steps apart give the slope; from there a step at a time.
    const int off = asks["off_by_digits"];
    turn(trimmer, 100);
    const int moved = bench_.dump(board_)["program_asks"]["off_by_digits"].get<int>() - off;
    ASSERT_NE(moved, 0) << "the trimmer moves the meter";
    turn(trimmer, static_cast<int>(std::lround(-(off + moved) * 100.0 / moved)));
    for (int tries = 0; tries < 20; ++tries) {
      asks = bench_.dump(board_)["program_asks"];
      if (asks["on_target"] == true) {
        break;
      }
      turn(trimmer, asks["off_by_digits"].get<int>() < 0 ? 1 : -1);
    }
    EXPECT_EQ(asks["on_target"], true) << asks.dump();
    EXPECT_EQ(asks["reading"], asks["target"]);
  }

 private:
  void turn(const std::string& trimmer, int steps) {
    bench_.set(board_, trimmer + (steps < 0 ? "-=" : "+=") + std::to_string(std::abs(steps)));
  }

  BenchEndToEnd& bench_;
  std::string board_;
  PtySession& program_;
};

TEST_F(BenchEndToEnd, AScriptTrimsBothBoardsByWhatTheBenchSaysTheProgramAsks) {
  const struct {
    std::string board;
    std::string program;
    int channels;
    std::string next_channel;
  } boards[] = {
      {"m517", M517TRIM_PATH, 6, "+"},
      {"m539", M_539_PATH, 8, "\x1b[C"},
  };
  for (const auto& board : boards) {
    SCOPED_TRACE(board.board);
    const testing::PipeRun before = benchview(board.board, {"--report"});
    EXPECT_TRUE(testing::exited_with(before.status, 1)) << "as found, nothing is on target";
    PtySession program(board.program, environment());
    ScriptedTrim script(*this, board.board, program);
    for (const auto& [keys, state] : {std::pair<std::string, std::string>{"vu", "unipolar"},
                                      {"vb", "bipolar"},
                                      {"a", "current_loop"}}) {
      program.type(keys);
      for (int channel = 0; channel < board.channels; ++channel) {
        script.trim(channel, state);
        program.type(board.next_channel);
      }
    }
    const testing::PipeRun report = benchview(board.board, {"--report"});
    EXPECT_TRUE(testing::exited_with(report.status, 0)) << report.output;
    const int states = board.channels * 3;
    EXPECT_TRUE(report.output.starts_with(std::string(board.board == "m517" ? "M-517" : "M-539") +
                                          ": " + std::to_string(states) + " of " +
                                          std::to_string(states) + " states on target\n"))
        << report.output;
    EXPECT_EQ(dump(board.board)["record"].size(), static_cast<std::size_t>(states));
    program.type("Q");
    EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
  }
}

// m517trim runs, and one byte of its bench file goes bad: no command of benchview sets the
// bench back under it, each says who has it, and no second program starts beside it.
TEST_F(BenchEndToEnd, NoCommandSetsBackABenchThatARunningProgramHas) {
  PtySession program(M517TRIM_PATH, environment());
  ASSERT_TRUE(program.wait_for_text(3, "CALABRATION PROGRAM"));
  ASSERT_TRUE(program.wait_until([&] { return !dump("m517")["held_by"].is_null(); }));
  const std::string path = bench_path("m517");
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const std::uint16_t code = 4096;
  ASSERT_EQ(pwrite(fd, &code, sizeof code,
                   static_cast<off_t>(offsetof(SharedBench, channels) + 3 * sizeof(BenchChannel) +
                                      offsetof(BenchChannel, code))),
            static_cast<ssize_t>(sizeof code));
  close(fd);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::string refused = "benchview: bench file " + path +
                              " held channel 3's code 4096; not set back while m517trim (process " +
                              std::to_string(program.pid()) + ") has the bench\n";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--dump"}, {"--report"}, {"--reset"}, {"--set", "VR1-2=1"}}) {
    SCOPED_TRACE(command[0]);
    const testing::PipeRun run = benchview("m517", command);
    EXPECT_TRUE(testing::exited_with(run.status, 2));
    EXPECT_EQ(run.errors, refused);
    EXPECT_EQ(run.output, "");
  }
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the program's file is still the bench";
  const testing::PipeRun second = testing::run_with_pipes(M517EX1_PATH, environment(), "0\n5\n");
  EXPECT_TRUE(testing::exited_with(second.status, 2));
  EXPECT_NE(second.errors.find("m517trim (process " + std::to_string(program.pid()) + ")"),
            std::string::npos)
      << second.errors;

  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
  const testing::PipeRun reset = benchview("m517", {"--reset"});
  EXPECT_TRUE(testing::exited_with(reset.status, 0));
  EXPECT_EQ(reset.errors, "benchview: bench file " + path +
                              " held channel 3's code 4096; set back to a fresh M-517 bench\n");
}

// A trainee beside m517trim calibrates the whole board by the view alone: the view follows the
// program, its panel tells which keys turn the trimmer onto the target and when to move the
// jumpers, P moves them all, and the loopback test's verdict stays on the view. The report then
// finds every state on target.
TEST_F(BenchEndToEnd, ATraineeCalibratesAWholeBoardByTheViewsPanel) {
  PtySession program(M517TRIM_PATH, environment());
  ASSERT_TRUE(program.wait_for_text(3, "CALABRATION PROGRAM"));
  PtySession view(BENCHVIEW_PATH, environment(), 25, 80, {"--board", "m517"});
  ASSERT_TRUE(view.wait_for_text(24, " F follow ON")) << view.screen_text();
  const auto trim = [&](int channel, const std::string& state) {
    SCOPED_TRACE("channel " + std::to_string(channel) + " " + state);
    const std::string routed = " CH " + std::to_string(channel) + " " + state + "  ";
    ASSERT_TRUE(view.wait_until([&] { return view.row_text(21).starts_with(routed); }))
        << view.screen_text();
    if (view.row_text(21).find("MOVE THE JUMPER FIRST") != std::string::npos) {
      view.type("p");
      ASSERT_TRUE(view.wait_until([&] {
        return view.row_text(21).find("MOVE THE JUMPER FIRST") == std::string::npos;
      })) << view.screen_text();
    }
    std::string panel;
    std::string keys;
    ASSERT_TRUE(view.wait_until([&] {
      panel = view.row_text(21);
      keys = keys_of_turn(panel);
      return !keys.empty() || panel.ends_with(" ON TARGET");
    })) << view.screen_text();
    view.type(keys);
    EXPECT_TRUE(view.wait_until([&] { return view.row_text(21).ends_with(" ON TARGET"); }))
        << panel << "\n"
        << view.screen_text();
  };
  for (const auto& [keys, state] :
       {std::pair<std::string, std::string>{"vu", "UNIPOLAR"}, {"vb", "BIPOLAR"}, {"a", "LOOP"}}) {
    program.type(keys);
    for (int channel = 0; channel < 6; ++channel) {
      trim(channel, state);
      program.type("+");
    }
  }
  program.type("t");
  EXPECT_TRUE(view.wait_for_text(22, " D/I/O: all 16 lines good")) << view.screen_text();

  const testing::PipeRun report = benchview("m517", {"--report"});
  EXPECT_TRUE(testing::exited_with(report.status, 0)) << report.output;
  EXPECT_TRUE(report.output.starts_with("M-517: 18 of 18 states on target\n")) << report.output;
  view.type("q");
  EXPECT_TRUE(testing::exited_with(view.wait_exit(), 0));
  program.type("Q");
  EXPECT_TRUE(testing::exited_with(program.wait_exit(), 0));
}

}  // namespace
}  // namespace trimbench
