#include "console/console.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/testing/recording_terminal.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"

namespace trimbench {
namespace {

using testing::ScriptedTerminal;

// Rows 1 to the last non-empty one, trailing spaces left out.
std::string shown_rows(const Screen& screen) {
  std::string text;
  int last = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    if (!testing::row_text(screen, row).empty()) {
      last = row;
    }
  }
  for (int row = 1; row <= last; ++row) {
    text += testing::row_text(screen, row) + "\n";
  }
  return text;
}

struct Fixture {
  ScriptedTerminal terminal;
  Console console{terminal, {"m517ex1", DisplayAdapter::colour}};
};

struct PromptCase {
  const char* name;
  const char* typed;
  float value;
  const char* screen;
};

class Prompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompt, ReadsANumberAndLeavesTheScreen) {
  const PromptCase& c = GetParam();
  Fixture f;
  f.terminal.type(c.typed);
  EXPECT_EQ(f.console.input_number(" Value:"), c.value);
  EXPECT_EQ(shown_rows(f.console.screen()), c.screen);
  EXPECT_EQ(f.console.screen().column(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Prompt,
    ::testing::Values(
        PromptCase{"enter_alone", "\n", 0, " Value:?\n"},
        PromptCase{"number", "4.9988\n", 4.9988f, " Value:? 4.9988\n"},
        PromptCase{"blanks_inside", "3 . 5\n", 3.5f, " Value:? 3 . 5\n"},
        PromptCase{"hexadecimal", "&H10\n", 16, " Value:? &H10\n"},
        PromptCase{"not_a_number", "abc\n7\n", 7, " Value:? abc\n\nRedo from start\n Value:? 7\n"},
        PromptCase{"second_number", "1,2\n2\n", 2, " Value:? 1,2\n\nRedo from start\n Value:? 2\n"},
        PromptCase{"overflow", "1e39\n-1\n", -1,
                   " Value:? 1e39\n\nOverflow\nRedo from start\n Value:? -1\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Console, EditingShowsOnlyTheFinalLine) {
  Fixture f;
  f.terminal.type("123456");
  for (int i = 0; i < 3; ++i) {
    f.terminal.press(character_key(key_code::backspace));
  }
  f.terminal.type("9\n");
  EXPECT_EQ(f.console.input_number(""), 1239);
  EXPECT_EQ(shown_rows(f.console.screen()), "? 1239\n");
}

TEST(Console, TheCursorIsShownWhileTyping) {
  Fixture f;
  f.terminal.type("1").press(extended_key(scan_code::insert));
  try {
    f.console.input_number("");
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(f.terminal.last_cursor, CursorShape::block);
  f.terminal.type("\n");
  EXPECT_EQ(f.console.input_number(""), 0);
  EXPECT_EQ(f.terminal.last_cursor, CursorShape::hidden);
}

TEST(Console, ALongLineWrapsAndScrollsAndTheNextOutputFollowsIt) {
  Fixture f;
  f.console.move_cursor(23, 1);
  f.terminal.type(std::string(148, '0') + "1\n");
  EXPECT_EQ(f.console.input_number(" Channel:"), 1);
  const Screen& screen = f.console.screen();
  // 11 columns of prompt and 149 digits fill two rows exactly: the typed line ends in the
  // pending-wrap column, so the line end starts the next row without an empty one.
  EXPECT_EQ(testing::row_text(screen, 22), " Channel:? " + std::string(69, '0'));
  EXPECT_EQ(testing::row_text(screen, 23), std::string(79, '0') + "1");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
}

// A line begun on the last row of the text area wraps by scrolling the text area up: it goes on
// in row 24, never in row 25, and its line end scrolls once more.
TEST(Console, ALineBegunOnRow24ScrollsTheTextAreaToWrap) {
  Fixture f;
  f.console.move_cursor(23, 1);
  f.console.print_text("above", LineEnd::no);
  f.console.move_cursor(24, 1);
  f.terminal.type(std::string(79, '0') + "7\n");
  EXPECT_EQ(f.console.input_number(" Channel:"), 7);
  EXPECT_EQ(shown_rows(f.console.screen()), std::string(20, '\n') + "above\n Channel:? " +
                                                std::string(69, '0') + "\n" + std::string(10, '0') +
                                                "7\n");
  EXPECT_EQ(f.console.screen().row(), 24);
  EXPECT_EQ(f.console.screen().column(), 1);
}

// The typed line is shown in the normal attribute, whatever the cells under it held.
TEST(Console, TheTypedLineIsShownInTheNormalAttribute) {
  Fixture f;
  f.console.select_segment(colour_segment);
  for (int column = 1; column <= 10; ++column) {
    f.console.write_cell_byte(static_cast<std::uint16_t>(cell_offset(1, column) + 1), 0x70);
  }
  f.console.move_cursor(1, 1);
  f.terminal.type("123\b\n");
  EXPECT_EQ(f.console.input_number(""), 12);
  for (int column = 3; column <= 5; ++column) {
    EXPECT_EQ(f.console.screen().attribute_at(1, column), normal_attribute) << column;
  }
  EXPECT_EQ(f.console.screen().attribute_at(1, 6), 0x70);
}

// Row 25 never scrolls: a line typed there goes on in row 24, the text area scrolling up to
// make room, and the line end after it lands in row 24 as well.
TEST(Console, APromptOnRow25GoesOnInTheTextArea) {
  Fixture f;
  f.console.move_cursor(23, 1);
  f.console.print_text("above", LineEnd::yes);
  f.console.print_text("last of the text area", LineEnd::no);
  f.console.move_cursor(25, 1);
  f.terminal.type(std::string(72, '0') + "23\n");
  EXPECT_EQ(f.console.input_number(" Value:"), 23);
  EXPECT_EQ(shown_rows(f.console.screen()), std::string(20, '\n') +
                                                "above\nlast of the text area\n023\n\n"
                                                " Value:? " +
                                                std::string(71, '0') + "\n");
  EXPECT_EQ(f.console.screen().row(), 24);
  EXPECT_EQ(f.console.screen().column(), 1);
}

// A prompt that ends in column 80 leaves a wrap pending: the line is typed from the start of the
// next row, and its line end moves on from there even when nothing was typed.
TEST(Console, APromptEndingInColumn80IsAnsweredOnTheNextRow) {
  testing::RecordingTerminal terminal;
  Console console(terminal, {"m517ex1", DisplayAdapter::colour});
  console.move_cursor(5, 1);
  terminal.type("\n");
  EXPECT_EQ(console.input_number(std::string(78, '-')), 0);
  ASSERT_FALSE(terminal.prompt_screens.empty());
  EXPECT_EQ(terminal.prompt_screens.front().row(), 6);
  EXPECT_EQ(terminal.prompt_screens.front().column(), 1);
  EXPECT_EQ(console.screen().row(), 7);
  EXPECT_EQ(console.screen().column(), 1);
}

TEST(Console, TooLongALineRingsTheBell) {
  Fixture f;
  f.terminal.type(std::string(256, '0') + "7\n");
  EXPECT_EQ(f.console.input_number(""), 0);
  EXPECT_EQ(f.terminal.bells, 2);
}

TEST(Console, BreakAtAPromptWritesBreakAfterTheTypedText) {
  Fixture f;
  f.terminal.type("12").press(extended_key(scan_code::home)).press(character_key(3)).type("y");
  EXPECT_THROW(f.console.input_number(" Channel:"), ProgramBreak);
  EXPECT_EQ(shown_rows(f.console.screen()), " Channel:? 12*Break*\n");
  // Even where no key is waited for: keys typed ahead must not reach the shell.
  EXPECT_TRUE(f.terminal.input_ended()) << "the keys typed ahead of the break are dropped";
  f.console.finish_break_report();
  EXPECT_EQ(f.console.screen().row(), 2);
}

// Notes whether the key prompt of a report was on show when the type-ahead was dropped.
class ReportTerminal : public ScriptedTerminal {
 public:
  void show(const Screen& screen, CursorShape cursor) override {
    prompt_on_show = shown_rows(screen).find("Hit any key") != std::string::npos;
    ScriptedTerminal::show(screen, cursor);
  }
  void discard_typeahead() override {
    prompt_shown_at_discard = prompt_shown_at_discard || prompt_on_show;
    ScriptedTerminal::discard_typeahead();
  }

  bool prompt_on_show = false;
  bool prompt_shown_at_discard = false;
};

void break_at_a_prompt(Console& console, ScriptedTerminal& terminal) {
  terminal.press(break_key()).type("y").idle(1).type("x");
  EXPECT_THROW(console.input_number(""), ProgramBreak);
  console.finish_break_report();
}

void report_an_overflow(Console& console, ScriptedTerminal& terminal) {
  terminal.type("y").idle(1).type("x");
  console.report_fatal_error({overflow, Operation::round_to_int16});
}

TEST(Console, InteractiveReportsWaitForAKeyTypedOnceThePromptShows) {
  const struct {
    const char* name;
    // Types a y ahead of the report and an x once its prompt shows.
    void (*report)(Console&, ScriptedTerminal&);
    const char* screen;
    int end_row;
  } cases[] = {
      {"break", break_at_a_prompt, "? *Break*\nHit any key to return to system\n", 3},
      {"fatal error", report_an_overflow,
       "\nOverflow in module m517ex1  at address 684F:0201\n\nHit any key to return to system\n",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportTerminal terminal;
    terminal.interactive = true;
    Console console(terminal, {"m517ex1", DisplayAdapter::colour}, 1);
    c.report(console, terminal);
    EXPECT_EQ(shown_rows(console.screen()), c.screen);
    EXPECT_EQ(console.screen().row(), c.end_row);
    EXPECT_TRUE(terminal.input_ended()) << "the key wait took the x";
    EXPECT_TRUE(terminal.prompt_on_show);
    EXPECT_FALSE(terminal.prompt_shown_at_discard) << "a key typed at the prompt could be lost";
  }
}

TEST(Console, FatalErrorReportNamesProgramAndPlace) {
  ScriptedTerminal terminal;
  Console console(terminal, {"M-539", DisplayAdapter::monochrome});
  console.print_text("abc", LineEnd::no);
  try {
    console.move_cursor(26, 1);
    FAIL();
  } catch (const FatalError& error) {
    console.report_fatal_error(error);
  }
  EXPECT_EQ(shown_rows(console.screen()),
            "abc\nIllegal function call in module M-539    at address 6E1A:0101\n");
  EXPECT_EQ(console.screen().row(), 4);
}

// The first group names the program and the second the operation, the same in every run, so
// that a report read out over the telephone still says where it came from.
TEST(Console, FatalErrorAddressesAreFixedPerProgramAndOperation) {
  const struct {
    std::string_view program;
    Operation operation;
    const char* shown;  // the report on the row below the cursor, and the line end after it
  } cases[] = {
      {"m517trim", Operation::move_cursor, "\nOverflow in module m517trim at address 46C6:0101\n"},
      {"M-539", Operation::to_port_word, "\nOverflow in module M-539    at address 6E1A:0202\n"},
      {"m517ex1", Operation::round_to_int16,
       "\nOverflow in module m517ex1  at address 684F:0201\n"},
      {"m517ex2", Operation::char_text, "\nOverflow in module m517ex2  at address 6A16:0102\n"},
      {"m517ex3", Operation::repeat_char, "\nOverflow in module m517ex3  at address 6EA5:0103\n"},
      {"m517ex4", Operation::substring, "\nOverflow in module m517ex4  at address 1B84:0104\n"},
      {"m539ex1", Operation::print_formatted,
       "\nOverflow in module m539ex1  at address 0385:0105\n"},
      {"m539ex2", Operation::move_cursor, "\nOverflow in module m539ex2  at address 0B3C:0101\n"},
      {"m539ex3", Operation::move_cursor, "\nOverflow in module m539ex3  at address 0CAF:0101\n"},
  };
  for (const auto& c : cases) {
    ScriptedTerminal terminal;
    Console console(terminal, {c.program, DisplayAdapter::colour});
    console.report_fatal_error({overflow, c.operation});
    EXPECT_EQ(shown_rows(console.screen()), c.shown);
  }
}

using namespace std::chrono_literals;

struct ConsolePaceCase {
  const char* name;
  double pace;
  std::chrono::milliseconds late_by;  // how late each sleep of the terminal wakes
  void (*run)(Console&, ScriptedTerminal&);
  std::chrono::microseconds elapsed;
  int sleeps;
};

void poll_1000_times(Console& console, ScriptedTerminal& terminal) {
  terminal.idle(1000).type("q");
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(console.poll_key(), "");
  }
}

void poll_10_times(Console& console, ScriptedTerminal& terminal) {
  terminal.idle(10).type("q");
  for (int i = 0; i < 10; ++i) {
    console.poll_key();
  }
}

void delay_5000_passes(Console& console, ScriptedTerminal&) {
  console.delay(5000);
}

void report_and_wait_for_a_key(Console& console, ScriptedTerminal& terminal) {
  terminal.interactive = true;
  terminal.idle(1).type("x");
  console.finish_break_report();
}

class ConsolePace : public ::testing::TestWithParam<ConsolePaceCase> {};

TEST_P(ConsolePace, KeepsTheBenchPcsTime) {
  const ConsolePaceCase& c = GetParam();
  ScriptedTerminal terminal;
  terminal.late_by = c.late_by;
  Console console(terminal, {"m517trim", DisplayAdapter::colour}, c.pace);
  const auto start = terminal.now();
  c.run(console, terminal);
  EXPECT_EQ(terminal.now() - start, c.elapsed);
  EXPECT_EQ(terminal.sleeps, c.sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Times, ConsolePace,
    ::testing::Values(
        ConsolePaceCase{"poll_1ms", 1, 0ms, poll_1000_times, 1000ms, 1000},
        ConsolePaceCase{"delay_pass_100us", 1, 0ms, delay_5000_passes, 500ms, 1},
        ConsolePaceCase{"report_pause_200ms", 1, 0ms, report_and_wait_for_a_key, 200ms, 1},
        ConsolePaceCase{"half_pace", 0.5, 0ms, poll_1000_times, 500ms, 1000},
        ConsolePaceCase{"double_pace", 2, 0ms, delay_5000_passes, 1000ms, 1},
        ConsolePaceCase{"no_pace", 0, 0ms, poll_1000_times, 0ms, 0},
        // A sleep 5 ms late covers the next five polls, whose time has come by then: one
        // sleep in six, and the thousand polls still take a second, the last sleep's lateness
        // aside.
        ConsolePaceCase{"catches_up_after_a_late_wake", 1, 5ms, poll_1000_times, 1002ms, 167},
        // A sleep gathered up to the next blink edge: four wake-ups a second, and the polls
        // between them all run.
        ConsolePaceCase{"catches_up_after_a_gathered_sleep", 1, 250ms, poll_1000_times, 1004ms, 4},
        // Far behind, the pace starts afresh rather than racing through the polls missed.
        ConsolePaceCase{"starts_afresh_when_far_behind", 1, 600ms, poll_10_times, 6010ms, 10}),
    [](const auto& test) { return std::string(test.param.name); });

// A key that comes while the terminal sleeps late is taken by the poll due when the sleep ended,
// not by the polls that catch up on the time before it: so what the key starts, a hold of 5000
// polls here, takes its whole time from then on.
TEST(Console, AKeyAfterALateWakeIsTakenOnceThePollsBeforeItHaveRun) {
  ScriptedTerminal terminal;
  terminal.late_by = 100ms;
  Console console(terminal, {"m517trim", DisplayAdapter::colour}, 1);
  terminal.idle(1).type("L").idle(5000).type("q");
  const auto start = terminal.now();
  int polls = 1;
  while (console.poll_key() != "L") {
    ++polls;
  }
  EXPECT_EQ(polls, 102) << "one poll slept; a hundred caught up; the next took the key";
  const auto key_taken = terminal.now();
  EXPECT_EQ(key_taken - start, 202ms) << "its sleep ended late too";
  for (int poll = 0; poll < 5000; ++poll) {
    console.poll_key();
  }
  EXPECT_GE(terminal.now() - key_taken, 5000ms);
}

// Keys that had come before a sleep that ends late, as a key file's do on a slow machine, are
// each taken by the next poll: one poll a key, however late the terminal wakes.
TEST(Console, KeysThatCameBeforeALateWakeAreTakenOnePollEach) {
  ScriptedTerminal terminal;
  terminal.late_by = 100ms;
  Console console(terminal, {"m517trim", DisplayAdapter::colour}, 1);
  terminal.type("+B-");
  EXPECT_EQ(console.poll_key(), "+");
  EXPECT_EQ(console.poll_key(), "B");
  EXPECT_EQ(console.poll_key(), "-");
}

// A terminal that counts the screens it is shown and the sleeps it is asked for while the
// console's screen holds what it has not been shown.
class ShowCountingTerminal : public ScriptedTerminal {
 public:
  void show(const Screen& screen, CursorShape cursor) override {
    ScriptedTerminal::show(screen, cursor);
    ++shows;
    shown = screen.bytes();
  }
  void wait_until(Clock::time_point deadline) override {
    if (watched != nullptr && watched->bytes() != shown) {
      ++sleeps_unshown;
    }
    ScriptedTerminal::wait_until(deadline);
  }

  const Screen* watched = nullptr;
  int shows = 0;
  int sleeps_unshown = 0;
  std::array<std::uint8_t, screen_bytes> shown{};
};

struct CatchUpCase {
  const char* name;
  void (*pass)(Console&);
};

class CatchUp : public ::testing::TestWithParam<CatchUpCase> {};

// The passes that catch up on a gathered sleep are past already: what they draw is shown once
// they are done, before the next sleep, not pass by pass.
TEST_P(CatchUp, PassesShowTheirScreenOnceBeforeTheNextSleep) {
  ShowCountingTerminal terminal;
  terminal.late_by = 250ms;
  terminal.idle(1000).type("q");
  Console console(terminal, {"m517trim", DisplayAdapter::colour}, 1);
  terminal.watched = &console.screen();
  for (int pass = 0; pass < 1000; ++pass) {
    console.move_cursor(1, 1);
    console.print_number(static_cast<float>(pass), LineEnd::no);
    GetParam().pass(console);
  }
  EXPECT_EQ(terminal.sleeps, 4);
  EXPECT_EQ(terminal.sleeps_unshown, 0);
  EXPECT_EQ(terminal.shows, 2 * terminal.sleeps)
      << "the pass that sleeps, and the one after it that finds the sleep ended late";
}

INSTANTIATE_TEST_SUITE_P(
    Passes, CatchUp,
    ::testing::Values(CatchUpCase{"polls", [](Console& console) { console.poll_key(); }},
                      CatchUpCase{"delays_of_1ms", [](Console& console) { console.delay(10); }}),
    [](const auto& test) { return std::string(test.param.name); });

// So that a trace is on record before time passes, not only before a key is looked for.
TEST(Console, TheWaitHookRunsBeforeEveryPollLineInputAndSleep) {
  ScriptedTerminal terminal;
  Console console(terminal, {"m517trim", DisplayAdapter::colour}, 1);
  std::vector<int> sleeps_at_hook;
  console.set_wait_hook([&] { sleeps_at_hook.push_back(terminal.sleeps); });
  console.delay(5000);
  EXPECT_EQ(sleeps_at_hook, std::vector<int>{0});
  terminal.type("5\n").type("q");
  EXPECT_EQ(console.input_number(""), 5);
  EXPECT_EQ(sleeps_at_hook, (std::vector<int>{0, 1}));
  EXPECT_EQ(console.poll_key(), "q");
  EXPECT_EQ(sleeps_at_hook, (std::vector<int>{0, 1, 1, 1})) << "before the poll and its sleep";
}

TEST(Console, MoveCursorRange) {
  Fixture f;
  f.console.move_cursor(25, 80);
  EXPECT_EQ(f.console.screen().row(), 25);
  for (const auto& [row, column] : {std::pair{26, 1}, {0, 1}, {1, 81}, {1, 0}}) {
    EXPECT_THROW(f.console.move_cursor(row, column), FatalError) << row << "," << column;
  }
}

TEST(Console, PollKeyGivesKeyTexts) {
  Fixture f;
  f.terminal.press(extended_key(scan_code::up)).type("q").idle(1).press(break_key()).type("Q");
  EXPECT_EQ(f.console.poll_key(), std::string("\0H", 2));
  EXPECT_EQ(f.console.poll_key(), "q");
  EXPECT_EQ(f.console.poll_key(), "");
  EXPECT_EQ(f.console.poll_key(), "Q") << "Ctrl+Break is skipped by a poll";
  EXPECT_THROW(f.console.poll_key(), ProgramEnd);
}

TEST(Console, CellWritesReachOnlyTheShownSegment) {
  Fixture f;
  f.console.write_cell_byte(cell_offset(10, 10) + 1, 248);
  EXPECT_EQ(f.console.screen().attribute_at(10, 10), 7) << "no segment selected yet";
  f.console.select_segment(monochrome_segment);
  f.console.write_cell_byte(cell_offset(10, 10) + 1, 248);
  EXPECT_EQ(f.console.screen().attribute_at(10, 10), 7);
  f.console.select_segment(colour_segment);
  f.console.write_cell_byte(cell_offset(10, 10) + 1, 248);
  EXPECT_EQ(f.console.screen().attribute_at(10, 10), 248);
  f.console.write_cell_byte(0xFFFF, 1);
  f.console.write_cell_byte(4000, 1);
  EXPECT_EQ(f.console.screen().character_at(1, 1), ' ');

  ScriptedTerminal terminal;
  Console mono(terminal, {"M-539", DisplayAdapter::monochrome});
  mono.select_segment(monochrome_segment);
  mono.write_cell_byte(1, 248);
  EXPECT_EQ(mono.screen().attribute_at(1, 1), 248);
}

// Keeps the order of frames and bells, each frame by its first row.
class BellTerminal : public ScriptedTerminal {
 public:
  void show(const Screen& screen, CursorShape cursor) override {
    events.push_back("frame " + testing::row_text(screen, 1));
    ScriptedTerminal::show(screen, cursor);
  }
  void bell() override {
    events.emplace_back("bell");
    ScriptedTerminal::bell();
  }

  std::vector<std::string> events;
};

// The operator hears the bell for what the screen already shows, never ahead of it.
TEST(Console, TheBellFollowsTheFrameDrawnBeforeIt) {
  BellTerminal terminal;
  Console console(terminal, {"m517trim", DisplayAdapter::colour});
  console.print_text("ab\acd", LineEnd::no);
  console.beep();
  EXPECT_EQ(terminal.events, (std::vector<std::string>{"frame ab", "bell", "frame abcd", "bell"}));
}

TEST(Console, PrintingTheBellCharacterBeeps) {
  for (const std::string_view text : {"a\ab", "ab\a", "\a"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    Fixture f;
    f.console.print_text(text, LineEnd::yes);
    EXPECT_EQ(f.terminal.bells, 1);
    EXPECT_EQ(shown_rows(f.console.screen()), text == "\a" ? "" : "ab\n");
    f.console.beep();
    EXPECT_EQ(f.terminal.bells, 2);
  }
}

// The control codes that end a text act as those inside it do.
TEST(Console, AControlCodeAtTheEndOfAPrintedTextActs) {
  Fixture f;
  f.console.move_cursor(3, 10);
  f.console.print_text("ab\r", LineEnd::no);
  EXPECT_EQ(f.console.screen().row(), 4);
  EXPECT_EQ(f.console.screen().column(), 1);
  f.console.print_text("cd\x1d", LineEnd::no);
  EXPECT_EQ(f.console.screen().column(), 2);
}

TEST(Console, EndProgramEnds) {
  Fixture f;
  EXPECT_THROW(f.console.end_program(), ProgramEnd);
  EXPECT_THROW(f.console.input_number(""), ProgramEnd) << "no keys left";
}

}  // namespace
}  // namespace trimbench
