#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ports/testing/temp_dir.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::exited_with;
using testing::keys_raw;
using testing::PtySession;

const std::string program = M517EX1_PATH;
const std::string channel_prompt = " Select D/A Channel (0-5):?";
const std::string voltage_prompt = " Output Voltage (0-5V):?";

// Without a trace path the variable is left out altogether, not set to an empty value.
std::vector<std::string> environment(const std::string& pace, const std::string& trace = "") {
  std::vector<std::string> variables = {"TERM=xterm-256color", "TRIMBENCH_PACE=" + pace};
  if (!trace.empty()) {
    variables.push_back("TRIMBENCH_TRACE=" + trace);
  }
  return variables;
}

std::vector<std::string> rows(const PtySession& session, int first, int last) {
  std::vector<std::string> texts;
  for (int row = first; row <= last; ++row) {
    texts.push_back(session.row_text(row));
  }
  return texts;
}

TEST(DemosEndToEnd, TypedAnswersSetTheChannelAndTheLastScreenStays) {
  testing::TempDir dir;
  PtySession session(program, environment("1", dir.file("trace")));
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt)) << session.screen_text();
  EXPECT_TRUE(session.alternate_screen());
  EXPECT_TRUE(keys_raw(session.modes()));
  // Attribute 7: light grey on black, whatever the terminal's own colours.
  const PtySession::Cell letter = session.cell(1, 2);
  EXPECT_EQ(letter.text, "S");
  EXPECT_EQ(letter.foreground, 7);
  EXPECT_EQ(letter.background, 0);
  EXPECT_FALSE(letter.bold || letter.reverse || letter.blink);
  session.type("0");
  // The underline cursor stands after the digit.
  const int after_digit = static_cast<int>(channel_prompt.size()) + 3;
  // The prompt takes 27 columns, a space and the digit two more, so the cursor belongs in column
  // 30. Text and cursor are tested in one condition, since either may arrive before the other.
  EXPECT_TRUE(session.wait_until([&] {
    const PtySession::Cursor cursor = session.cursor();
    return session.row_text(1) == channel_prompt + " 0" && cursor.row == 1 &&
           cursor.column == after_digit && cursor.visible && !cursor.block;
  })) << session.screen_text();

  session.type("\r");
  ASSERT_TRUE(session.wait_for_text(2, voltage_prompt));
  session.type("5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_TRUE(session.terminal_restored());
  EXPECT_EQ(session.row_text(1), channel_prompt + " 0");
  EXPECT_EQ(session.row_text(2), voltage_prompt + " 5");
  EXPECT_EQ(session.row_text(3), "");
  // Channel 0 has ports 704 and 705. 5 V becomes the code 4095, split as 15 * 256 + 255, and the
  // high part is written first.
  EXPECT_EQ(testing::file_text(dir.file("trace")), "w 704 15\nw 705 255\n");
}

TEST(DemosEndToEnd, TextThatIsNoNumberIsAskedForAgain) {
  PtySession session(program, environment("0"));
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
  session.type("abc\r");
  // A frame may come in pieces and in any order of rows, so the whole of it is waited for.
  const std::vector<std::string> asked_again = {channel_prompt + " abc", "", "Redo from start",
                                                channel_prompt};
  EXPECT_TRUE(session.wait_until([&] { return rows(session, 1, 4) == asked_again; }))
      << session.screen_text();
  session.type("0\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  EXPECT_EQ(session.row_text(5), voltage_prompt + " 5");
}

TEST(DemosEndToEnd, EditingKeysArriveAsTheTerminalSendsThem) {
  testing::TempDir dir;
  PtySession session(program, environment("0", dir.file("trace")));
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
  // An Esc alone erases the line once no sequence follows it.
  session.type("12");
  // The digits must be on the screen before Esc is sent; otherwise the bare prompt awaited next
  // could be the one from before they were drawn.
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt + " 12"));
  session.type("\x1b");
  EXPECT_TRUE(session.wait_until([&] { return session.row_text(1) == channel_prompt; }));
  // Left, then 3 over the 5; Insert makes the cursor a block.
  session.type("05\x1b[D3\x1b[2~");
  EXPECT_TRUE(session.wait_until([&] {
    return session.row_text(1) == channel_prompt + " 03" && session.cursor().block;
  })) << session.screen_text();
  // Up has no use at a prompt: the bell sounds.
  session.type("\x1b[A");
  EXPECT_TRUE(session.wait_until([&] { return session.bells() == 1; }));
  session.type("\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
  // The edited answer 03 counts as channel 3, whose ports start at 704 + 2 * 3 = 710.
  EXPECT_EQ(testing::file_text(dir.file("trace")), "w 710 15\nw 711 255\n");
}

TEST(DemosEndToEnd, BreakAtAPromptReportsAndEndsWith130) {
  // These bytes are Ctrl-C and Ctrl-\. The exit status 130 is 128 plus 2, the number of SIGINT, as
  // shells report an interrupted program.
  for (const std::string_view key : {"\x03", "\x1c"}) {
    PtySession session(program, environment("0"));
    ASSERT_TRUE(session.wait_for_text(1, channel_prompt));
    session.type("12");
    session.type(key);
    ASSERT_TRUE(session.wait_for_text(1, channel_prompt + " 12*Break*")) << session.screen_text();
    ASSERT_TRUE(session.wait_for_text(2, "Hit any key to return to system"));
    // The program holds its last screen until a key comes, so without this one the wait for its
    // exit would not succeed.
    session.type("x");
    EXPECT_TRUE(exited_with(session.wait_exit(), 130)) << int{key[0]};
    EXPECT_TRUE(session.terminal_restored());
    EXPECT_EQ(session.row_text(1), channel_prompt + " 12*Break*");
  }
}

TEST(DemosEndToEnd, ASmallTerminalAsksForRoomUntilItIsResized) {
  PtySession session(program, environment("0"), 20, 60);
  ASSERT_TRUE(session.wait_for_text(1, "80 x 25")) << session.screen_text();
  EXPECT_FALSE(session.cursor().visible);
  // The resize alone must bring the prompt up; no key is typed before it is seen.
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_for_text(1, channel_prompt)) << session.screen_text();
  EXPECT_TRUE(session.cursor().visible);
  session.type("0\r5\r");
  EXPECT_TRUE(exited_with(session.wait_exit(), 0));
}

// Every signal that ends a process by default and can be caught, each sent to a program of its
// own, all at once. SIGTERM and SIGINT end it as a normal end does, its last screen printed on
// the normal screen, before it dies of them.
TEST(DemosEndToEnd, TerminatingSignalsRestoreTheTerminal) {
  const rlimit no_core_files{0, 0};
  setrlimit(RLIMIT_CORE, &no_core_files);
  std::vector<int> signals = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT,      SIGBUS,  SIGFPE,  SIGUSR1,
      SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU, SIGXFSZ, SIGVTALRM,
      SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  // A sanitizer may answer these with a report of its own, which ends the run in its own way.
  const std::vector<int> reported_by_a_sanitizer = {SIGBUS, SIGFPE, SIGSEGV};
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sessions.push_back(std::make_unique<PtySession>(program, environment("1")));
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    ASSERT_TRUE(sessions[i]->wait_for_text(1, channel_prompt)) << signals[i];
    sessions[i]->signal(signals[i]);
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    SCOPED_TRACE(strsignal(signals[i]));
    const std::optional<int> status = sessions[i]->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(sessions[i]->terminal_restored());
    if (std::find(reported_by_a_sanitizer.begin(), reported_by_a_sanitizer.end(), signals[i]) !=
        reported_by_a_sanitizer.end()) {
      EXPECT_FALSE(exited_with(status, 0));
    } else {
      ASSERT_TRUE(WIFSIGNALED(*status));
      EXPECT_EQ(WTERMSIG(*status), signals[i]);
      const bool asks_to_end = signals[i] == SIGTERM || signals[i] == SIGINT;
      EXPECT_EQ(sessions[i]->row_text(1), asks_to_end ? channel_prompt : "");
    }
  }
}

TEST(DemosEndToEnd, ThroughPipesTheLastScreenIsPrinted) {
  // The prompt and a space take 28 columns, so 52 of the 100 zeros fit on the first row and 48 go
  // to the next with the 3. An empty answer, as after the title string, counts as channel 0. A
  // carriage return with its line feed is one Enter, or the prompt asked again would get an empty
  // answer. Input that ends at the voltage prompt leaves the trace empty, and the exit status is
  // still 0. For 2.5 V the code is 2047, or 7 * 256 + 255.
  const struct {
    std::string input;
    std::string output;
    std::string trace;
  } runs[] = {
      {"0\n5\n", " Select D/A Channel (0-5):? 0\n Output Voltage (0-5V):? 5\n",
       "w 704 15\nw 705 255\n"},
      {"abc\r\n2\r\n2.5\r\n",
       " Select D/A Channel (0-5):? abc\n\nRedo from start\n Select D/A Channel (0-5):? 2\n"
       " Output Voltage (0-5V):? 2.5\n",
       "w 708 7\nw 709 255\n"},
      {"1\n", " Select D/A Channel (0-5):? 1\n Output Voltage (0-5V):?\n", ""},
      // A terminal's string and a mouse report are no keys.
      {"\x1b]0;title\x07\r\x1b[M !!5\n",
       " Select D/A Channel (0-5):?\n Output Voltage (0-5V):? 5\n", "w 704 15\nw 705 255\n"},
      // Far more keys than the type-ahead buffer holds: none is lost.
      {std::string(100, '0') + "3\n5\n",
       " Select D/A Channel (0-5):? " + std::string(52, '0') + "\n" + std::string(48, '0') +
           "3\n Output Voltage (0-5V):? 5\n",
       "w 710 15\nw 711 255\n"},
  };
  for (const auto& run : runs) {
    // A new directory for each run keeps the port writes of one run out of the next one's trace.
    testing::TempDir dir;
    const testing::PipeRun result =
        testing::run_with_pipes(program, environment("0", dir.file("trace")), run.input);
    EXPECT_TRUE(exited_with(result.status, 0)) << run.input;
    EXPECT_EQ(result.output, run.output);
    EXPECT_EQ(testing::file_text(dir.file("trace")), run.trace);
  }
}

}  // namespace
}  // namespace trimbench
