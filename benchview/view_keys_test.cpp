/*
 * Presses keys on a simulated bench through act_on_view_key and checks the board, the notices, the
 * picks and the outcomes that they leave. A Keyed joins one bench and one view, and its keys act
 * in order on both, so an expectation depends on the keys before it. Where the program's part
 * matters, its writes are played into the bench first, and the next key acts on the output that
 * they route.
 */
#include "benchview/view_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/board_model.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "benchview/bench_settings.h"
#include "console/testing/listed_keys.h"
#include "records/session_record.h"

namespace trimbench {
namespace {

Key key(std::string_view text) {
  return Key{std::string(text)};
}

const Key up = extended_key(scan_code::up);
const Key down = extended_key(scan_code::down);
const Key page_up = extended_key(scan_code::page_up);
const Key page_down = extended_key(scan_code::page_down);
const Key left = extended_key(scan_code::left);
const Key right = extended_key(scan_code::right);

// A fresh view follows the program, but with nothing routed its picks stay at channel 0 and the
// second trimmer, so a lone Up turns VR1-2.
struct Keyed {
  SimulatedBench bench{Board::m539};
  BenchView view;

  Keyed& press(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      outcomes.push_back(act_on_view_key(k, view, bench.state()));
    }
    return *this;
  }

  // Channels count from 0 and VR names from 1: channel(7) holds the trimmers of VR8.
  ChannelSettings channel(int n) const {
    return channel_settings(const_cast<SimulatedBench&>(bench).state(), n);
  }

  std::vector<KeyOutcome> outcomes;
};

// Left from channel 0 wraps to 7, where two fine steps and a coarse one give 2 + 100 = 102 on the
// second trimmer. Key 1 picks the first, and Down with two PgDn gives -1 - 200 = -201. Two Rights
// then go from 7 to 0 to 1, and Tab wraps from the third trimmer to the first, so the last Up
// turns VR2-1.
TEST(ViewKeysTest, ChannelKeysWrapAndTrimmerKeysTurnThePickedOne) {
  Keyed keyed;
  keyed.press({left, up, up, page_up, key("1"), down, page_down, page_down, right, right, key("3"),
               key("\t"), up});
  EXPECT_EQ(keyed.channel(7).trimmer_positions[1], 102) << "VR8-2: two fine and one coarse";
  EXPECT_EQ(keyed.channel(7).trimmer_positions[0], -201) << "VR8-1";
  EXPECT_EQ(keyed.view.selection.channel, 1);
  EXPECT_EQ(keyed.view.selection.trimmer, Trimmer::bipolar_zero) << "Tab after VR n-3";
  EXPECT_EQ(keyed.channel(1).trimmer_positions[0], 1);
  EXPECT_EQ(keyed.view.notice, "VR2-1 at 1 fine step");
  keyed.press({up});
  EXPECT_EQ(keyed.view.notice, "VR2-1 at 2 fine steps");
  keyed.press({down, down, down});
  EXPECT_EQ(keyed.view.notice, "VR2-1 at -1 fine step");
}

TEST(ViewKeysTest, ATrimmerStopsAtTheEndOfItsTravel) {
  Keyed keyed;
  // Sixty coarse steps are 6000 fine ones, so with the Up after them the end is reached only while
  // trimmer_travel is at most 6001; a longer travel needs more presses.
  for (int i = 0; i < 60; ++i) {
    keyed.press({page_up});
  }
  keyed.press({up});
  EXPECT_EQ(keyed.channel(0).trimmer_positions[1], trimmer_travel);
}

TEST(ViewKeysTest, JumpersReferenceAndFaults) {
  Keyed keyed;
  keyed.press({key("j")});
  EXPECT_EQ(keyed.channel(0).jumper, Jumper::bipolar);
  EXPECT_EQ(keyed.view.notice, "channel 0 jumpered bipolar");
  keyed.press({key("J"), key("r")});
  EXPECT_EQ(keyed.channel(0).jumper, Jumper::unipolar) << "J toggles between the two";
  EXPECT_EQ(reference_of(keyed.bench.state()), 10);
  keyed.press({key("R")});
  EXPECT_EQ(reference_of(keyed.bench.state()), 5);

  const BoardTraits& board = traits_of(Board::m539);
  // From the first line, [ wraps to the last, port 1 bit 7, which H sticks at 1. Then ] wraps back
  // to port 0 bit 0 for L, and the next ] picks bit 1, which is stuck and freed again. line_fault
  // counts ports from 0 and the notice from 1, so port 0 bit 1 reads input1.bit1.
  keyed.press({key("["), key("h"), key("]"), key("L"), key("]"), key("l"), key("o")});
  EXPECT_EQ(line_fault(keyed.bench.state(), board, 1, 7), LineFault::stuck_at_1);
  EXPECT_EQ(line_fault(keyed.bench.state(), board, 0, 0), LineFault::stuck_at_0);
  EXPECT_EQ(line_fault(keyed.bench.state(), board, 0, 1), LineFault::sound);
  EXPECT_EQ(keyed.view.notice, "input1.bit1 freed");
  keyed.press({key("c")});
  EXPECT_EQ(line_fault(keyed.bench.state(), board, 1, 7), LineFault::sound);
  EXPECT_EQ(line_fault(keyed.bench.state(), board, 0, 0), LineFault::sound);
}

// P sets every jumper for the pass the program runs: the routed state's, and at the end of a pass,
// the last channel routed with every jumper set, as when the program asks to move them, the
// next pass's.
TEST(ViewKeysTest, PSetsEveryJumperForThePassThatTheProgramRunsNext) {
  const auto jumpers = [](Keyed& keyed) {
    std::string text;
    for (int n = 0; n < 8; ++n) {
      text += keyed.channel(n).jumper == Jumper::bipolar ? 'b' : 'u';
    }
    return text;
  };
  Keyed keyed;
  keyed.press({key("p")});
  EXPECT_EQ(keyed.view.notice, "no single output is routed, so no pass to set the jumpers for");
  EXPECT_EQ(jumpers(keyed), "uuuuuuuu");

  apply_setting(keyed.bench.state(), JumperSetting{0, Jumper::bipolar});
  apply_setting(keyed.bench.state(), JumperSetting{5, Jumper::bipolar});
  testing::write_all(keyed.bench, testing::m539_unipolar_step(15, 255));
  keyed.press({key("P")});
  EXPECT_EQ(jumpers(keyed), "uuuuuuuu") << "channel 0's unipolar pass";
  EXPECT_EQ(keyed.view.notice, "every jumper unipolar, for the unipolar pass");
  keyed.press({key("p")});
  EXPECT_EQ(jumpers(keyed), "uuuuuuuu") << "not the last channel: the same pass";

  // Channel 7 unipolar, the pass's last step, where the program asks for the jumpers.
  const testing::Writes channel_7_unipolar = {{718, 15},  {719, 255}, {672, 255}, {674, 255},
                                              {674, 255}, {673, 127}, {640, 128}, {641, 0}};
  // The last channel is routed, but channel 3's jumper is wrong for the pass, so the first P can
  // only finish this pass's jumpers. With all eight unipolar, the second P moves on to the bipolar
  // pass.
  testing::write_all(keyed.bench, channel_7_unipolar);
  apply_setting(keyed.bench.state(), JumperSetting{3, Jumper::bipolar});
  keyed.press({key("p")});
  EXPECT_EQ(jumpers(keyed), "uuuuuuuu") << "one jumper not yet set for this pass";
  keyed.press({key("p")});
  EXPECT_EQ(jumpers(keyed), "bbbbbbbb");
  EXPECT_EQ(keyed.view.notice, "every jumper bipolar, for the bipolar pass");

  const testing::Writes channel_7_bipolar = {{718, 8},   {719, 0},   {672, 255}, {674, 255},
                                             {674, 255}, {673, 191}, {640, 128}, {641, 0}};
  testing::write_all(keyed.bench, channel_7_bipolar);
  keyed.press({key("p")});
  EXPECT_EQ(jumpers(keyed), "bbbbbbbb");
  EXPECT_EQ(keyed.view.notice, "the current loop pass needs no jumper; every jumper stays");

  testing::write_all(keyed.bench, testing::m539_loop_step(0, 0));
  keyed.press({key("p")});
  EXPECT_EQ(jumpers(keyed), "bbbbbbbb");
  EXPECT_EQ(keyed.view.notice, "the current loop pass needs no jumper; every jumper stays");

  // The M-517's six channels, and not the two places of the record that it lacks.
  SimulatedBench m517(Board::m517);
  BenchView view;
  testing::write_all(m517, testing::m517_bipolar_step(8, 0));
  act_on_view_key(key("p"), view, m517.state());
  EXPECT_EQ(channel_settings(m517.state(), 5).jumper, Jumper::bipolar);
  EXPECT_EQ(load(m517.state().channels[6].jumper), Jumper::unipolar);
  // Its last channel, 5, bipolar with every one of its jumpers set: the loop pass is next.
  const testing::Writes channel_5_bipolar = {{714, 8},   {715, 0},   {749, 255}, {736, 255},
                                             {737, 255}, {748, 247}, {672, 32},  {673, 0}};
  // This relies on the P above having set all six jumpers bipolar; with one still unipolar, P
  // would set the bipolar pass's jumpers again.
  testing::write_all(m517, channel_5_bipolar);
  act_on_view_key(key("p"), view, m517.state());
  EXPECT_EQ(view.notice, "the current loop pass needs no jumper; every jumper stays");
}

TEST(ViewKeysTest, AsFoundTakesASecondAStraightAfterTheFirst) {
  Keyed keyed;
  // The first A only asks. J moves the jumper and withdraws the question, so the second A asks
  // anew and the trimmer is still at 1. The A straight after it sets back both trimmer and jumper.
  keyed.press({up, key("a"), key("j"), key("a")});
  EXPECT_EQ(keyed.channel(0).trimmer_positions[1], 1) << "another key between cancels";
  EXPECT_EQ(keyed.view.notice, "press A again to set the board back to as found");
  keyed.press({key("A")});
  EXPECT_EQ(keyed.channel(0).trimmer_positions[1], 0);
  EXPECT_EQ(keyed.channel(0).jumper, Jumper::unipolar);
}

// Following, a turn goes to the trimmer of what the program asks for, wherever it moves; a
// channel or trimmer picked by hand ends following, and F starts it again.
TEST(ViewKeysTest, FollowingTurnsTheTrimmerThatTheProgramAsksFor) {
  Keyed keyed;
  ASSERT_TRUE(keyed.view.selection.following) << "from the start";
  testing::write_all(keyed.bench, testing::m539_bipolar_step(8, 0));
  // Nothing here calls follow_program: the key itself must pick the routed output's trimmer before
  // it turns, or Up would go to VR1-2.
  keyed.press({up});
  EXPECT_EQ(keyed.channel(0).trimmer_positions[0], 1) << "VR1-1, the bipolar zero";
  EXPECT_EQ(keyed.view.notice, "VR1-1 at 1 fine step");

  // Channel 5 on unipolar output, as M-539 routes it.
  testing::write_all(
      keyed.bench,
      {{714, 15}, {715, 255}, {672, 255}, {674, 255}, {674, 255}, {673, 247}, {640, 32}, {641, 0}});
  keyed.press({down, down});
  EXPECT_EQ(keyed.channel(5).trimmer_positions[1], -2) << "VR6-2, the full scale";
  EXPECT_EQ(keyed.view.selection.channel, 5);

  // A pick by hand starts from where following left off, channel 5, so Right gives 6. The bench
  // still routes channel 5, and the next keys must not go back to it.
  keyed.press({right});
  EXPECT_FALSE(keyed.view.selection.following);
  EXPECT_EQ(keyed.view.notice, "picking by hand (F follows the program again): channel 6");
  keyed.press({key("3"), up});
  EXPECT_EQ(keyed.channel(6).trimmer_positions[2], 1) << "VR7-3, picked by hand";
  EXPECT_EQ(keyed.view.selection.channel, 6);

  keyed.press({key("f")});
  EXPECT_TRUE(keyed.view.selection.following);
  EXPECT_EQ(keyed.view.selection.channel, 5);
  EXPECT_EQ(keyed.view.selection.trimmer, Trimmer::unipolar_full_scale);
  EXPECT_EQ(keyed.view.notice, "following the program: the channel and trimmer it asks for");
  keyed.press({key("F")});
  EXPECT_EQ(keyed.view.notice, "picking by hand: F follows the program again");
}

// In the serial number's field the keys type, up to the most a serial number keeps; what is no
// printable character is ignored, and only Ctrl+C still ends the view.
TEST(ViewKeysTest, TheSerialNumbersFieldTakesPrintableKeys) {
  const Key backspace = character_key(key_code::backspace);
  const Key enter = character_key(key_code::enter);
  // In field, no value means that the field is closed, and an empty text that it is open with
  // nothing typed. last is the outcome of the final key alone.
  const struct {
    const char* name;
    std::vector<Key> keys;
    std::optional<std::string> field;
    KeyOutcome last;
  } cases[] = {
      {"letters, Q among them", {key("s"), key("Q"), key("7"), key(" ")}, "Q7 ", KeyOutcome::acted},
      {"Backspace", {key("s"), key("a"), key("b"), backspace}, "a", KeyOutcome::acted},
      {"Backspace on nothing", {key("s"), backspace}, "", KeyOutcome::ignored},
      {"no printable character",
       {key("s"), key("\x7f"), key("\xc3\xa9"), up},
       "",
       KeyOutcome::ignored},
      {"Enter on nothing", {key("s"), enter}, std::nullopt, KeyOutcome::acted},
      {"Enter", {key("s"), key("9"), enter}, "9", KeyOutcome::serial_given},
      {"Esc", {key("s"), key("9"), key("\x1b")}, std::nullopt, KeyOutcome::acted},
      {"Ctrl+C", {key("s"), key("\x03")}, "", KeyOutcome::quit},
      {"Ctrl+Break", {key("s"), break_key()}, "", KeyOutcome::quit},
  };
  // S opens the field and is not typed into it. Enter after a typed text leaves the field in place
  // for the caller to read, while Enter on nothing and Esc close it; Ctrl+C quits with the field
  // still open.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keyed keyed;
    keyed.press(c.keys);
    EXPECT_EQ(keyed.view.serial_field, c.field);
    EXPECT_EQ(keyed.outcomes.back(), c.last);
  }
  Keyed full;
  full.press({key("s")});
  // The limit is inclusive, so this presses one key more than the field takes: the last 8 must be
  // ignored and leave the text as it was.
  for (std::size_t typed = 0; typed <= most_serial_characters; ++typed) {
    full.press({key("8")});
  }
  EXPECT_EQ(full.view.serial_field, std::string(most_serial_characters, '8'));
  EXPECT_EQ(full.outcomes.back(), KeyOutcome::ignored);
}

// Esc quits here because no serial number's field is open. Of the ignored keys, 4 comes right
// after the trimmer keys 1 to 3 but picks nothing.
TEST(ViewKeysTest, QuitKeysEndAndOthersAreIgnored) {
  for (const Key& quit : {key("q"), key("Q"), key("\x1b"), key("\x03"), break_key()}) {
    Keyed keyed;
    EXPECT_EQ(keyed.press({quit}).outcomes.back(), KeyOutcome::quit);
  }
  Keyed keyed;
  keyed.press({key("x"), extended_key(scan_code::f1), key("4")});
  EXPECT_EQ(keyed.outcomes, std::vector<KeyOutcome>(3, KeyOutcome::ignored));
}

// The help is held against view_key_texts, so a key added to the view or dropped has to change
// there and in view_key_help together.
TEST(ViewKeys, HelpListsExactlyTheKeysTheViewActsOn) {
  const std::vector<std::string_view> keys = view_key_texts();
  testing::expect_help_lists_exactly(view_key_help, {keys.begin(), keys.end()});
}

}  // namespace
}  // namespace trimbench
