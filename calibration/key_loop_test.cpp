#include "calibration/key_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "calibration/calibration_program.h"
#include "calibration/shared_trim_state.h"
#include "console/program_end.h"
#include "launch/testing/headless_run.h"

namespace trimbench {
namespace {

// A program whose step and own key only leave their marks.
struct MarkedState : SharedTrimState {
  std::string marks;
};

using MarkedProgram = CalibrationProgram<MarkedState>;

void marking_step(MarkedProgram& program) {
  program.state.marks.append("[").append(program.state.key_text).append("]");
}

constexpr std::array<KeyBinding<MarkedProgram>, 1> own_keys{{
    {"F", [](MarkedProgram& program) { program.state.marks += "F"; }},
}};

// One channel keeps the test-all sequence down to three passes, one for each calibration state.
constexpr KeyLoopParts<MarkedProgram> parts{marking_step, 1, m517_dio_ports, own_keys};

struct LoopRun : testing::HeadlessRun {
  LoopRun() : HeadlessRun({"test", DisplayAdapter::colour}) {}

  // The loop until it ends, or until the script does.
  std::string marks_of_loop() {
    // When the script runs out, end keeps its initial value, so it tells something only if the
    // loop returned by itself.
    try {
      end = run_key_loop(program, parts);
    } catch (const ProgramEnd&) {
    }
    return program.state.marks;
  }

  MarkedProgram program{console, io};
  KeyLoopEnd end = KeyLoopEnd::quit;
};

TEST(KeyLoop, StepsOnEveryPollButASpaceThenQuitsOnQOrActsOnTheProgramsKeys) {
  struct Case {
    std::string_view keys;
    std::string_view marks;
    std::string_view left_unread;
  };
  // The step comes before the key's own effect, so Q is still marked before it quits and f gives
  // [f]F. An unread + proves that the loop returned instead of draining the script.
  const Case cases[] = {
      {" ", "", ""},      {"x ", "[x]", ""},      {"+=-", "[+][=][-]", ""}, {"Q+", "[Q]", "+"},
      {"q+", "[q]", "+"}, {"fF", "[f]F[F]F", ""}, {"E", "[E]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoopRun run;
    run.terminal.type(c.keys);
    EXPECT_EQ(run.marks_of_loop(), c.marks);
    if (!c.left_unread.empty()) {
      EXPECT_EQ(run.end, KeyLoopEnd::quit);
      EXPECT_EQ(run.console.poll_key(), c.left_unread);
    }
  }
}

// Before the step of every poll, a space's too, so the step sees what the program read of it.
TEST(KeyLoop, WhatTheProgramReadsOfEachPollIsReadBeforeItsStep) {
  constexpr KeyLoopParts<MarkedProgram> reading{
      marking_step, 1, m517_dio_ports, own_keys, [](MarkedProgram& program) {
        program.state.marks.append("<").append(program.state.key_text).append(">");
      }};
  LoopRun run;
  run.terminal.type("a q");
  run.end = run_key_loop(run.program, reading);
  EXPECT_EQ(run.program.state.marks, "<a>[a]< ><q>[q]");
}

TEST(KeyLoop, LStartsTheTestAllSequenceWhichEBringsBackToTheMainScreen) {
  for (const std::string_view key : {"L", "l"}) {
    SCOPED_TRACE(key);
    LoopRun run;
    run.terminal.type(key).idle(3).type("e+");
    const std::string step = std::string("[").append(key).append("]");
    // The first mark is from the poll that read the key, the second from the sequence's first
    // pass, which steps with the same key text.
    EXPECT_EQ(run.marks_of_loop(), step + step);
    EXPECT_EQ(run.end, KeyLoopEnd::back_to_main_screen);
    EXPECT_EQ(run.console.poll_key(), "+");
  }
}

TEST(KeyLoop, AfterATestAllSequenceTheProgramsKeysSeeTheLastPollOfItsLastHold) {
  constexpr std::size_t hold = 5000;
  LoopRun run;
  // In the last hold 4999 empty polls make f the 5000th. The loop acts on it without another step,
  // hence F with no [f] before it.
  run.terminal.type("L").idle(hold).type("\n").idle(hold).type("\n").idle(hold - 1).type("f");
  const std::string marks = run.marks_of_loop();
  // The step that read L, the step of each of the three passes, then F on the last key.
  EXPECT_EQ(marks, "[L][L][][]F");
  EXPECT_EQ(run.program.state.output_kind, OutputKind::current_loop);
}

}  // namespace
}  // namespace trimbench
