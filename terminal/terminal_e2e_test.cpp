// The terminal edge as a person at a terminal meets it, with real programs in a pseudo-terminal.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ports/testing/temp_dir.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::exited_with;
using testing::keys_raw;
using testing::PtySession;

const std::string m517ex1 = M517EX1_PATH;
const std::string m517trim = M517TRIM_PATH;
const std::string m539 = M_539_PATH;
const std::string channel_prompt = " Select D/A Channel (0-5):?";
const std::string title = "CALABRATION PROGRAM";
const std::string title_row =
    " --------------------   M-517 CALABRATION PROGRAM -------------------";
const std::string jumper_prompt = "PLEASE CHANGE JUMPER JP9-JP24";
constexpr std::string_view right_arrow = "\x1b[C";

std::vector<std::string> environment(const std::string& terminal = "xterm-256color",
                                     const std::string& locale = "C.UTF-8",
                                     const std::string& pace = "1") {
  return {"TERM=" + terminal, "LANG=" + locale, "TRIMBENCH_PACE=" + pace};
}

// Where a program waits: how it is brought there, key by key, each step done once its row
// shows the text, and a cell that blinks there, if one does.
struct Place {
  std::string name;
  std::string program;
  std::string pace;
  struct Step {
    std::string keys;
    int row;
    std::string text;
  };
  std::vector<Step> steps;
  int blinking_row = 0;
  int blinking_column = 0;
};

const Place m517trim_key_loop{"m517trim_in_the_key_loop", m517trim, "1", {{"", 3, title}}, 10, 10};
// Unpaced, through test-all's holds at once to its first prompt.
const Place m517trim_prompt{
    "m517trim_at_a_prompt", m517trim, "0", {{"", 3, title}, {"L", 9, jumper_prompt}}};
const Place m517trim_sweep{
    "m517trim_in_the_sweep", m517trim, "1", {{"", 3, title}, {"F", 20, "OUT Voltage"}}};
// Channel 0 shown again after channel 1 is test-all's first step, with its five seconds' hold.
const Place m517trim_hold{"m517trim_in_a_hold",
                          m517trim,
                          "1",
                          {{"", 3, title}, {"+", 9, "D/A CH =  1"}, {"L", 9, "D/A CH =  0"}}};
const Place m539_key_loop{"M539_in_the_key_loop", m539, "1", {{"", 2, title}}, 10, 10};
const Place m539_prompt{"M539_at_a_prompt", m539, "0", {{"", 2, title}, {"L", 9, jumper_prompt}}};
const Place m539_hold{
    "M539_in_a_hold",
    m539,
    "1",
    {{"", 2, title}, {std::string(right_arrow), 9, "D/A CH =  1"}, {"L", 9, "D/A CH =  0"}}};
const Place m517ex1_prompt{"m517ex1_at_a_prompt",
                           m517ex1,
                           "1",
                           {{"", 1, channel_prompt}, {"12", 1, channel_prompt + " 12"}}};

void PrintTo(const Place& place, std::ostream* out) {
  *out << place.name;
}

bool bring(PtySession& session, const Place& place) {
  for (const Place::Step& step : place.steps) {
    session.type(step.keys);
    if (!session.wait_for_text(step.row, step.text)) {
      ADD_FAILURE() << place.name << ": no " << step.text << " on row " << step.row << "\n"
                    << session.screen_text();
      return false;
    }
  }
  return true;
}

// The whole screen as it shows there, in each phase of its blinking, and the cursor.
struct Shown {
  std::vector<std::string> screens;
  PtySession::Cursor cursor;
};

// A blinking cell that goes dark has come with a later frame than the first, which is then
// whole on the screen.
Shown shown_at(PtySession& session, const Place& place) {
  const auto lit = [&](bool phase) {
    return session.wait_until([&] {
      return (session.cell(place.blinking_row, place.blinking_column).text != " ") == phase;
    });
  };
  Shown shown;
  if (place.blinking_row == 0) {
    shown.screens.push_back(session.screen_text());
  } else {
    EXPECT_TRUE(lit(false)) << place.name;
    for (const bool phase : {true, false}) {
      EXPECT_TRUE(lit(phase)) << place.name;
      shown.screens.push_back(session.screen_text());
    }
  }
  shown.cursor = session.cursor();
  return shown;
}

bool shows_again(PtySession& session, const Shown& shown) {
  return session.wait_until([&] {
    const PtySession::Cursor cursor = session.cursor();
    // A hidden cursor stands wherever the last change left it.
    const bool same_cursor = cursor.visible == shown.cursor.visible &&
                             (!cursor.visible || (cursor.row == shown.cursor.row &&
                                                  cursor.column == shown.cursor.column &&
                                                  cursor.block == shown.cursor.block));
    return same_cursor && std::find(shown.screens.begin(), shown.screens.end(),
                                    session.screen_text()) != shown.screens.end();
  });
}

// Each program ends the ordinary way from where it waits.
void end_normally(PtySession& session, const Place& place) {
  session.type(place.program == m517ex1 ? "\x1b[H\x1b[1;5F0\r5\r" : "Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0)) << place.name;
  EXPECT_TRUE(session.terminal_restored()) << place.name;
}

std::string place_name(const ::testing::TestParamInfo<Place>& c) {
  return c.param.name;
}

std::vector<std::string> rows(const PtySession& session, int first, int last) {
  std::vector<std::string> texts;
  for (int row = first; row <= last; ++row) {
    texts.push_back(session.row_text(row));
  }
  return texts;
}

TEST(TerminalEndToEnd, TheSizeNoticeFitsANarrowTerminal) {
  PtySession session(m517ex1, environment(), 20, 40);
  const std::vector<std::string> at_40 = {"Please make the terminal at least",
                                          "80 x 25 (it is 40 x 20)"};
  EXPECT_TRUE(session.wait_until([&] { return rows(session, 1, 2) == at_40; }))
      << session.screen_text();
  session.resize(6, 10);
  const std::vector<std::string> at_10 = {"Needs", "80 x 25,", "is 10 x 6"};
  EXPECT_TRUE(session.wait_until([&] { return rows(session, 1, 3) == at_10; }))
      << session.screen_text();
  session.resize(25, 80);
  EXPECT_TRUE(session.wait_for_text(1, channel_prompt));
  session.type("0\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
}

// Either side too small is too small.
TEST(TerminalEndToEnd, TheSizeNoticeShowsWhileEitherSideIsTooSmall) {
  const struct {
    int rows;
    int columns;
    std::string notice;
  } cases[] = {
      {25, 79, "Please make the terminal at least 80 x 25 (it is 79 x 25)"},
      {24, 80, "Please make the terminal at least 80 x 25 (it is 80 x 24)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    PtySession started(m517ex1, environment(), c.rows, c.columns);
    EXPECT_TRUE(started.wait_for_text(1, c.notice)) << started.screen_text();
    started.signal(SIGTERM);
    EXPECT_TRUE(started.wait_exit().has_value());

    PtySession resized(m517ex1, environment());
    ASSERT_TRUE(resized.wait_for_text(1, channel_prompt));
    resized.resize(c.rows, c.columns);
    EXPECT_TRUE(resized.wait_for_text(1, c.notice)) << resized.screen_text();
    resized.resize(25, 80);
    EXPECT_TRUE(resized.wait_for_text(1, channel_prompt));
    resized.signal(SIGTERM);
    EXPECT_TRUE(resized.wait_exit().has_value());
  }
}

// The arrows at a prompt move the cursor over what is typed, and change no cell.
TEST(TerminalEndToEnd, TheCursorFollowsTheArrowsAtAPrompt) {
  PtySession session(m517ex1, environment());
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
  session.type("12");
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt + " 12"));
  const int after_typing = static_cast<int>(channel_prompt.size()) + 4;
  ASSERT_TRUE(session.wait_until([&] { return session.cursor().column == after_typing; }))
      << session.cursor().column;
  session.type("\x1b[D");
  EXPECT_TRUE(session.wait_until([&] { return session.cursor().column == after_typing - 1; }))
      << session.cursor().column;
  session.type("\x1b[H");
  EXPECT_TRUE(session.wait_until([&] { return session.cursor().column == after_typing - 2; }))
      << session.cursor().column;
  EXPECT_EQ(session.row_text(1), channel_prompt + " 12");
  session.type("\x1b[1;5F0\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
}

// The digital I/O test's verdict beeps once, and Q in the same burst of keys ends the program
// before the frame that would have taken the bell: the last frame takes it.
TEST(TerminalEndToEnd, ABellRungJustBeforeTheEndSounds) {
  PtySession session(m517trim, environment("xterm-256color", "C.UTF-8", "0"));
  ASSERT_TRUE(session.wait_for_text(3, title));
  session.type("TQ");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(session.bells(), 1);
}

// A vt100 can neither hide its cursor nor keep a screen apart.
TEST(TerminalEndToEnd, OnAVt100TheCursorWaitsInTheCornerAndTheLastScreenStaysWhole) {
  PtySession session(m517trim, environment("vt100"));
  ASSERT_TRUE(session.wait_for_text(3, title)) << session.screen_text();
  EXPECT_TRUE(session.wait_until([&] {
    const PtySession::Cursor cursor = session.cursor();
    return cursor.row == 25 && cursor.column == 80;
  })) << session.cursor().row
      << "," << session.cursor().column;
  // Quit while the marker over channel 0 is dark: it is lit on the screen that stays.
  ASSERT_TRUE(session.wait_until([&] { return session.cell(10, 10).text == " "; }));
  session.type("Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(session.cell(10, 10).text, "☻");
  EXPECT_EQ(session.row_text(3), title_row);
  EXPECT_TRUE(session.terminal_restored());
  // The next output starts on a line of its own, and a vt100's padding is time, not text.
  EXPECT_EQ(session.cursor().column, 1);
  EXPECT_EQ(session.received().find("$<"), std::string::npos);

  // Below the last row written, where the terminal has rows to spare.
  PtySession tall(m517trim, environment("vt100"), 30, 80);
  ASSERT_TRUE(tall.wait_for_text(3, title)) << tall.screen_text();
  tall.type("Q");
  EXPECT_TRUE(exited_with(tall.wait_exit(), 0));
  EXPECT_EQ(tall.cursor().column, 1);
  EXPECT_EQ(tall.row_text(tall.cursor().row), "");
  EXPECT_NE(tall.row_text(tall.cursor().row - 1), "");

  // Quit while the size notice shows: the screen takes its place.
  PtySession small(m517trim, environment("linux"));
  ASSERT_TRUE(small.wait_for_text(3, title));
  small.resize(20, 60);
  ASSERT_TRUE(small.wait_for_text(1, "80 x 25")) << small.screen_text();
  small.type("Q");
  EXPECT_TRUE(exited_with(small.wait_exit(), 0));
  EXPECT_EQ(small.screen_text().find("80 x 25"), std::string::npos) << small.screen_text();
  EXPECT_NE(small.screen_text().find("NOW TESTING VOLTAGE OUTPUT"), std::string::npos)
      << small.screen_text();
  EXPECT_TRUE(small.terminal_restored());
}

// The PC's colours, the bright ones among them, stand to the end of the run: on a terminal of
// sixteen colours the marker is dark grey on light grey, and on one without an alternate screen
// the last screen keeps its colours down to its bottom row.
TEST(TerminalEndToEnd, ThePcsColoursStandToTheEnd) {
  const std::string step_row = "JP9 - JP24 SHOULD BE SET TO 2-3";
  PtySession session(m517trim, environment());
  ASSERT_TRUE(session.wait_for_text(18, step_row)) << session.screen_text();
  const PtySession::Cell marker = session.cell(10, 10);
  EXPECT_EQ(marker.foreground, 8);
  EXPECT_EQ(marker.background, 7);
  session.type("Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));

  PtySession linux_console(m517trim, environment("linux"));
  ASSERT_TRUE(linux_console.wait_for_text(18, step_row)) << linux_console.screen_text();
  linux_console.type("Q");
  EXPECT_TRUE(exited_with(linux_console.wait_exit(), 0));
  for (const int column : {1, 40, 80}) {
    EXPECT_EQ(linux_console.cell(25, column).background, 0) << column;
    EXPECT_EQ(linux_console.cell(24, column).background, 0) << column;
  }
  EXPECT_TRUE(linux_console.terminal_restored());
}

// Compiles a terminal description into a database of the test's own, as tic does.
int compile_terminal(const std::string& source, const std::string& database) {
  std::vector<char*> arguments;
  std::string tic = "tic";
  std::string to = "-o";
  std::string where = database;
  std::string what = source;
  for (std::string* argument : {&tic, &to, &where, &what}) {
    arguments.push_back(argument->data());
  }
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "tic", nullptr, nullptr, arguments.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A terminal of sixteen colours with too few pairs for all of them is driven in eight colours
// and bold, so that no cell asks for a pair the terminal lacks.
TEST(TerminalEndToEnd, SixteenColoursWithTooFewPairsAreDrivenAsEight) {
  const testing::TempDir dir;
  {
    std::ofstream source(dir.file("few-pairs"));
    source << "trimbench-few-pairs|sixteen colours and sixty-four pairs,\n"
              "\tcolors#16, pairs#64, use=xterm-256color,\n";
  }
  ASSERT_EQ(compile_terminal(dir.file("few-pairs"), dir.file("terminfo")), 0);
  std::vector<std::string> settings = environment("trimbench-few-pairs");
  settings.push_back("TERMINFO=" + dir.file("terminfo"));
  PtySession session(m517trim, settings);
  ASSERT_TRUE(session.wait_for_text(18, "JP9 - JP24 SHOULD BE SET TO 2-3"))
      << session.screen_text();
  // Attribute 248: dark grey, the bright black that eight colours show as bold.
  const PtySession::Cell marker = session.cell(10, 10);
  EXPECT_EQ(marker.foreground, 0);
  EXPECT_TRUE(marker.bold);
  EXPECT_EQ(marker.background, 7);
  session.type("Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
}

// What goes out in the terminal's alternate character set: the letters sent between SO and SI,
// or while G0 is the line drawing set.
std::string alternate_set_letters(std::string_view bytes) {
  std::string letters;
  bool shifted = false;
  bool g0_lines = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    if (byte == '\x0e' || byte == '\x0f') {
      shifted = byte == '\x0e';
    } else if (byte == '\x1b' && i + 1 < bytes.size()) {
      const char kind = bytes[++i];
      if ((kind == '(' || kind == ')') && i + 1 < bytes.size()) {
        const char set = bytes[++i];
        g0_lines = kind == '(' ? set == '0' : g0_lines;
      } else if (kind == '[') {
        while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7e)) {
          ++i;
        }
        ++i;
      }
    } else if ((shifted || g0_lines) && byte > ' ' && byte < 0x7f) {
      letters += byte;
    }
  }
  return letters;
}

struct NarrowCase {
  std::string terminal;
  std::string scale_left;  // the scale's start on the screen that stays
};

void PrintTo(const NarrowCase& c, std::ostream* out) {
  *out << c.terminal;
}

class NarrowEndToEnd : public ::testing::TestWithParam<NarrowCase> {};

// Outside a UTF-8 locale the terminal's alternate set draws the lines and the checker board
// only, which every terminal with one draws alike; the rest go out as ASCII stand-ins. An xterm
// under LANG=C is in eight-bit mode, where UTF-8 would show as other characters and hold C1
// controls; tmux shows the set's 'h' as a newline sign, and its '0' as 0 outside UTF-8 itself.
TEST_P(NarrowEndToEnd, OnlyAsciiLinesAndTheCheckerBoardGoOut) {
  const NarrowCase& c = GetParam();
  PtySession session(m517trim, environment(c.terminal, "C"));
  ASSERT_TRUE(session.wait_for_text(3, title)) << session.screen_text();
  // The marker, the scale line and the three symbols: a block, the checker board, a light shade.
  EXPECT_TRUE(session.wait_until([&] {
    return session.cell(10, 10).text == "O" && session.cell(10, 9).text == "─" &&
           session.cell(12, 8).text == "#" && session.cell(12, 10).text == "▒" &&
           session.cell(12, 42).text == ".";
  })) << session.screen_text();
  session.type("Q");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(session.row_text(3), title_row);
  EXPECT_TRUE(session.row_text(10).starts_with(c.scale_left)) << session.row_text(10);
  const std::string& bytes = session.received();
  EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(),
                          [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }),
            0);
  const std::string letters = alternate_set_letters(bytes);
  EXPECT_FALSE(letters.empty());
  EXPECT_EQ(letters.find_first_not_of("qxlkmjtuwvna"), std::string::npos) << letters;
}

// The last screen is printed in stand-ins where it leaves an alternate screen, and stays as
// drawn where there is none.
INSTANTIATE_TEST_SUITE_P(EveryKind, NarrowEndToEnd,
                         ::testing::Values(NarrowCase{"xterm-256color", "    -----O------"},
                                           NarrowCase{"screen-256color", "    -----O------"},
                                           NarrowCase{"tmux-256color", "    -----O------"},
                                           NarrowCase{"linux", "    ─────O──────"},
                                           NarrowCase{"vt100", "    ─────O──────"}),
                         [](const ::testing::TestParamInfo<NarrowCase>& c) {
                           std::string name = c.param.terminal;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A paste far past the line's 255 characters: the line keeps them, the rest is refused with
// the bell, which rings once a frame however many keys a frame's time brings, and the keys
// wait in a buffer of bounded size, so memory does not grow with the paste.
TEST(TerminalEndToEnd, AMegabytePastedIntoAPromptKeepsTheLineAndBoundedMemory) {
  std::vector<std::string> measured = environment();
  measured.push_back(testing::no_quarantine);
  PtySession session(m517ex1, measured);
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
  const PtySession::Memory before = session.memory();
  constexpr int pasted = 1 << 20;
  constexpr int kept = 255;
  session.type(std::string(pasted, '1'));
  // After the prompt and its space, 52 of them on the first row.
  const std::vector<std::string> line = {channel_prompt + " " + std::string(52, '1'),
                                         std::string(80, '1'), std::string(80, '1'),
                                         std::string(43, '1'), ""};
  EXPECT_TRUE(session.wait_until([&] { return rows(session, 1, 5) == line; }))
      << session.screen_text();
  // Home and Ctrl+End clear the line once every key before them has been read.
  session.type("\x1b[H\x1b[1;5F");
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == channel_prompt; }))
      << session.screen_text();
  const PtySession::Memory after = session.memory();
  EXPECT_LT(after.peak_kib - before.resident_kib, 256) << before.resident_kib << " KiB before";
  EXPECT_GE(session.bells(), 1);
  EXPECT_LE(session.bells(), (pasted - kept) / 64);
  session.type("0\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(session.row_text(2), " Output Voltage (0-5V):? 5");
}

// Alt with a letter then arrives as Esc and the letter, which the program reads as the PC's
// Alt key; the user's own setting comes back however the program ends.
TEST(TerminalEndToEnd, AnXtermSendsAltAsAnEscPrefixWhileTheProgramRuns) {
  constexpr std::string_view set = "\x1b[?1036s\x1b[?1036h";
  constexpr std::string_view restored = "\x1b[?1036r";
  for (const bool by_signal : {false, true}) {
    PtySession session(m517ex1, environment());
    ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
    EXPECT_NE(session.received().find(set), std::string::npos);
    if (by_signal) {
      session.signal(SIGTERM);
    } else {
      session.type("0\r5\r");
    }
    ASSERT_TRUE(session.wait_exit().has_value());
    EXPECT_GT(session.received().rfind(restored), session.received().rfind(set)) << by_signal;
  }
  PtySession vt100(m517ex1, environment("vt100"));
  ASSERT_TRUE(vt100.wait_for_text(1, channel_prompt));
  vt100.type("0\r5\r");
  EXPECT_TRUE(exited_with(vt100.wait_exit(), 0));
  EXPECT_EQ(vt100.received().find("1036"), std::string::npos);
}

// The shapes an xterm is told, in order.
std::vector<std::string> cursor_shapes(const std::string& bytes) {
  static const std::regex shape("\x1b\\[([0-9]*) q");
  std::vector<std::string> shapes;
  for (auto found = std::sregex_iterator(bytes.begin(), bytes.end(), shape);
       found != std::sregex_iterator(); ++found) {
    shapes.push_back((*found)[1]);
  }
  return shapes;
}

// What the terminal says of its cursor's style, asked as xterm is: whether it blinks (DECRQM ?12)
// and the style last set (DECRQSS for DECSCUSR).
std::vector<std::string> cursor_style_reports(PtySession& session) {
  return {session.ask("\x1b[?12$p"), session.ask("\x1bP$q q\x1b\\")};
}

// A steady block, blinking off, as xterm starts.
const std::vector<std::string> steady_block_reports = {"\x1b[?12;2$y", "\x1bP1$r2 q\x1b\\"};

// A terminal type of its own in a folder of its own: xterm-256color without the reset of the
// cursor's style.
class TerminalWithoutStyleReset {
 public:
  TerminalWithoutStyleReset() {
    std::string name = std::filesystem::temp_directory_path() / "trimbench-terminfo-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    folder_ = name;
    const std::string source = folder_ / "source";
    const std::string command = "infocmp -x xterm-256color | sed -e 's/^xterm-256color|/" +
                                std::string(type) + "|/' -e 's/Se=[^,]*, *//' >" + source +
                                " && tic -x -o " + folder_.string() + " " + source;
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("cannot make the terminal type: " + command);
    }
  }
  ~TerminalWithoutStyleReset() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TerminalWithoutStyleReset(const TerminalWithoutStyleReset&) = delete;
  TerminalWithoutStyleReset& operator=(const TerminalWithoutStyleReset&) = delete;

  std::vector<std::string> environment() const {
    std::vector<std::string> settings = trimbench::environment(type);
    settings.push_back("TERMINFO=" + folder_.string());
    return settings;
  }

  static constexpr const char* type = "xterm-unstyled";

 private:
  std::filesystem::path folder_;
};

// A way out of a program whose cursor has been shaped, or not: a signal, or keys, each step
// once the one before shows, if it shows anything.
struct StyleCase {
  std::string name;
  Place place;
  int signal_number;
  std::vector<Place::Step> ending;
  std::vector<std::string> shapes;
};

void PrintTo(const StyleCase& c, std::ostream* out) {
  *out << c.name;
}

class CursorStyleEndToEnd : public ::testing::TestWithParam<StyleCase> {};

// A program that shaped the cursor gives the terminal its own style back (terminfo's Se) before
// it leaves the alternate screen, however it ends, so that the cursor blinks after only if it
// did before; one that never shaped it sends no style at all.
TEST_P(CursorStyleEndToEnd, TheTerminalsOwnStyleComesBackHoweverTheProgramEnds) {
  const StyleCase& c = GetParam();
  PtySession session(c.place.program, environment("xterm-256color", "C.UTF-8", c.place.pace));
  ASSERT_TRUE(bring(session, c.place));
  ASSERT_TRUE(session.wait_until(
      [&] { return c.shapes.empty() || !cursor_shapes(session.received()).empty(); }));
  if (c.signal_number != 0) {
    session.signal(c.signal_number);
  }
  for (const Place::Step& step : c.ending) {
    session.type(step.keys);
    ASSERT_TRUE(step.row == 0 || session.wait_for_text(step.row, step.text))
        << session.screen_text();
  }
  ASSERT_TRUE(session.wait_exit().has_value());
  const std::string& bytes = session.received();
  EXPECT_EQ(cursor_shapes(bytes), c.shapes);
  if (!c.shapes.empty()) {
    EXPECT_LT(bytes.rfind("\x1b[2 q"), bytes.rfind("\x1b[?1049l"));
  }
  EXPECT_EQ(cursor_style_reports(session), steady_block_reports);
  EXPECT_TRUE(session.terminal_restored());
}

const std::vector<std::string> underline_then_own = {"3", "2"};

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, CursorStyleEndToEnd,
    ::testing::Values(StyleCase{"m517ex1_answered",
                                m517ex1_prompt,
                                0,
                                {{"\x1b[H\x1b[1;5F0\r5\r", 0, ""}},
                                underline_then_own},
                      StyleCase{"m517ex1_broken",
                                m517ex1_prompt,
                                0,
                                {{"\x03", 2, "Hit any key to return to system"}, {"x", 0, ""}},
                                underline_then_own},
                      StyleCase{"m517ex1_SIGTERM", m517ex1_prompt, SIGTERM, {}, underline_then_own},
                      StyleCase{"m517ex1_SIGQUIT", m517ex1_prompt, SIGQUIT, {}, underline_then_own},
                      StyleCase{"m517ex1_SIGHUP", m517ex1_prompt, SIGHUP, {}, underline_then_own},
                      // Enter answers the prompt and E abandons the hold that follows.
                      StyleCase{"m517trim_test_all_abandoned",
                                m517trim_prompt,
                                0,
                                {{"\rE", 9, "D/A CH ="}, {"Q", 0, ""}},
                                underline_then_own},
                      StyleCase{"m517trim_never_shaped", m517trim_key_loop, SIGTERM, {}, {}}),
    [](const ::testing::TestParamInfo<StyleCase>& c) { return c.param.name; });

// Where the terminal has no reset of its own, no style is sent at all, rather than one that may
// not be the terminal's.
TEST(TerminalEndToEnd, ATerminalWithoutAStyleResetIsSentNoCursorStyle) {
  const TerminalWithoutStyleReset terminal;
  PtySession session(m517ex1, terminal.environment());
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt)) << session.screen_text();
  session.type("0");
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt + " 0"));
  session.type("\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(cursor_shapes(session.received()), std::vector<std::string>{});
  EXPECT_EQ(cursor_style_reports(session), steady_block_reports);
  EXPECT_TRUE(session.terminal_restored());
}

// While a program waits for keys only its blinking marker changes, and each turn of it goes out
// in one write, so that the terminal is woken once a frame.
TEST(TerminalEndToEnd, EachFrameOfAWaitingProgramGoesOutInOneWrite) {
  for (const Place& place : {m517trim_key_loop, m539_key_loop}) {
    SCOPED_TRACE(place.name);
    PtySession session(place.program, environment());
    ASSERT_TRUE(bring(session, place));
    const auto lit = [&] {
      return session.cell(place.blinking_row, place.blinking_column).text != " ";
    };
    // The marker going dark is a turn of the blink, after the frames that drew the screen.
    ASSERT_TRUE(session.wait_until(lit));
    ASSERT_TRUE(session.wait_until([&] { return !lit(); }));
    bool phase = false;
    const std::uint64_t before = session.writes();
    constexpr int turns = 4;
    for (int turn = 0; turn < turns; ++turn) {
      phase = !phase;
      ASSERT_TRUE(session.wait_until([&] { return lit() == phase; }));
    }
    EXPECT_EQ(session.writes() - before, turns);
  }
}

struct SignalCase {
  Place place;
  int signal_number;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.place.name << " " << sigabbrev_np(c.signal_number);
}

// Each cell's text, row by row.
std::vector<std::string> cell_texts(const PtySession& session) {
  std::vector<std::string> texts;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      texts.push_back(session.cell(row, column).text);
    }
  }
  return texts;
}

// The screen shown before, as the last screen stays: every cell as it was, or lit where a blink
// had it dark.
bool stays_lit(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  bool differs = false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) {
      differs = true;
      if (before[i] != " ") {
        return false;
      }
    }
  }
  return differs || before != std::vector<std::string>(before.size(), " ");
}

class SignalEndToEnd : public ::testing::TestWithParam<SignalCase> {};

// A signal that ends the program puts the terminal back as it was, and the program then dies of
// that signal, as its parent may want to know. SIGTERM and SIGINT, where the program waits for a
// key or polls, end it as a normal end does first: its last screen is printed on the normal one.
// The sweep does neither, so there they end it as the others do. The demonstration programs
// meet every such signal at their prompt in their own test.
TEST_P(SignalEndToEnd, PutsTheTerminalBackAndEndsByTheSignal) {
  const rlimit no_core_files{0, 0};
  setrlimit(RLIMIT_CORE, &no_core_files);
  const SignalCase& c = GetParam();
  PtySession session(c.place.program, environment("xterm-256color", "C.UTF-8", c.place.pace));
  ASSERT_TRUE(bring(session, c.place));
  // A key loop's screen stands once its marker has blinked.
  if (c.place.blinking_row != 0) {
    shown_at(session, c.place);
  }
  const std::vector<std::string> before = cell_texts(session);
  session.signal(c.signal_number);
  const std::optional<int> status = session.wait_exit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), c.signal_number);
  EXPECT_TRUE(session.terminal_restored());
  const bool asks_to_end = c.signal_number == SIGTERM || c.signal_number == SIGINT;
  if (asks_to_end && c.place.name != m517trim_sweep.name) {
    EXPECT_TRUE(stays_lit(before, cell_texts(session))) << session.screen_text();
    EXPECT_TRUE(session.cursor_on_the_line_below());
  } else {
    // Put back at once, the normal screen is as the program found it, the cursor too.
    EXPECT_EQ(session.screen_text().find_first_not_of(" \n"), std::string::npos)
        << session.screen_text();
    EXPECT_EQ(session.cursor().row, 1);
    EXPECT_EQ(session.cursor().column, 1);
  }
}

std::vector<SignalCase> signal_cases() {
  std::vector<SignalCase> cases;
  for (const Place& place : {m517trim_key_loop, m517trim_prompt, m517trim_sweep, m517trim_hold,
                             m539_key_loop, m539_prompt, m539_hold}) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      cases.push_back({place, signal_number});
    }
  }
  return cases;
}

std::string signal_case_name(const ::testing::TestParamInfo<SignalCase>& c) {
  return c.param.place.name + "_" + sigabbrev_np(c.param.signal_number);
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, SignalEndToEnd, ::testing::ValuesIn(signal_cases()),
                         signal_case_name);

// Without an alternate screen, whatever signal ends the program, the screen stays as it was and
// the shell's next line comes at the start of the line below it, not inside it (on a vt100, the
// cursor parked in the last cell would put it in column 80). A vt100's strings carry padding,
// which only the terminal library may expand: sent as it stands, "$<2>" would print after the
// cursor and scroll the title away.
TEST(TerminalEndToEnd, WithoutAnAlternateScreenAnEndingSignalLeavesTheScreenAndTheLineBelowIt) {
  for (const std::string terminal : {"vt100", "linux"}) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
      SCOPED_TRACE(terminal + " " + sigabbrev_np(signal_number));
      PtySession session(m517trim, environment(terminal));
      // The main screen goes out before the first step's rows: wait for the step's last row.
      ASSERT_TRUE(session.wait_for_text(18, "JP9 - JP24 SHOULD BE SET TO 2-3"))
          << session.screen_text();
      // A vt100 cannot hide its cursor, which waits in the corner once a frame is done.
      ASSERT_TRUE(terminal != "vt100" || session.wait_until([&] {
        const PtySession::Cursor cursor = session.cursor();
        return cursor.row == 25 && cursor.column == 80;
      }));
      // Whichever phase the blinking marker of row 10 is in.
      const auto unblinking_rows = [&] {
        std::vector<std::string> texts = rows(session, 1, 25);
        texts.erase(texts.begin() + 9);
        return texts;
      };
      const std::vector<std::string> before = unblinking_rows();
      session.signal(signal_number);
      const std::optional<int> status = session.wait_exit();
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number) << *status;
      EXPECT_EQ(session.received().find("$<"), std::string::npos);
      EXPECT_EQ(unblinking_rows(), before) << session.screen_text();
      EXPECT_TRUE(session.cursor_on_the_line_below())
          << session.cursor().row << "," << session.cursor().column;
      EXPECT_TRUE(session.terminal_restored());
    }
  }
}

class StopEndToEnd : public ::testing::TestWithParam<Place> {};

// Ctrl+Z, the terminal's suspend key, and kill -TSTP give the terminal back before the program
// stops; SIGSTOP stops it unawares, its keys still raw. Either way the continued program sets
// its modes again and draws its whole screen.
TEST_P(StopEndToEnd, GivesTheTerminalBackWhileStoppedAndDrawsItAllAgain) {
  const Place& place = GetParam();
  constexpr int suspend_key = 0;
  for (const int stop : {suspend_key, SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(stop == suspend_key ? "Ctrl+Z" : sigabbrev_np(stop));
    PtySession session(place.program, environment("xterm-256color", "C.UTF-8", place.pace));
    ASSERT_TRUE(bring(session, place));
    const Shown before = shown_at(session, place);
    if (stop == suspend_key) {
      session.type("\x1a");
    } else {
      session.signal(stop);
    }
    ASSERT_TRUE(session.wait_stopped());
    if (stop != SIGSTOP) {
      EXPECT_TRUE(session.terminal_restored());
    }
    session.forget_screen();
    session.signal(SIGCONT);
    EXPECT_TRUE(shows_again(session, before)) << session.screen_text();
    EXPECT_TRUE(keys_raw(session.modes()));
    EXPECT_TRUE(session.alternate_screen());
    end_normally(session, place);
  }
}

INSTANTIATE_TEST_SUITE_P(KeyLoopAndPrompt, StopEndToEnd,
                         ::testing::Values(m517trim_key_loop, m539_key_loop, m517ex1_prompt),
                         place_name);

class ResizeEndToEnd : public ::testing::TestWithParam<Place> {};

TEST_P(ResizeEndToEnd, TheNoticeGivesWayToTheWholeScreenOnceTheTerminalIsLargeEnough) {
  const Place& place = GetParam();
  PtySession session(place.program, environment("xterm-256color", "C.UTF-8", place.pace));
  ASSERT_TRUE(bring(session, place));
  const Shown before = shown_at(session, place);
  // One row and one column short.
  session.resize(24, 79);
  EXPECT_TRUE(session.wait_until([&] {
    return session.screen_text() ==
           "Please make the terminal at least 80 x 25 (it is 79 x 24)\n" + std::string(23, '\n');
  })) << session.screen_text();
  session.resize(25, 80);
  EXPECT_TRUE(shows_again(session, before)) << session.screen_text();
  end_normally(session, place);
}

INSTANTIATE_TEST_SUITE_P(CalibrationAndDemonstration, ResizeEndToEnd,
                         ::testing::Values(m517trim_key_loop, m539_key_loop, m517ex1_prompt),
                         place_name);

}  // namespace
}  // namespace trimbench
