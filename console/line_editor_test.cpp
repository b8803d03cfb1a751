/*
 * Feeds sequences of keys to a LineEditor and checks the text, the cursor and the insert mode they
 * leave, or the outcome of single presses. Short functions give the keys names, so that a table
 * case reads as a list of steps; run plays the steps on a fresh editor and the parameterized test
 * compares the end state. Outcomes and the 255-character limit have tests of their own, since run
 * drops what press returns.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trimbench {
namespace {

using Outcome = LineEditor::Outcome;

Key left() {
  return extended_key(scan_code::left);
}
Key right() {
  return extended_key(scan_code::right);
}
Key home() {
  return extended_key(scan_code::home);
}
Key end() {
  return extended_key(scan_code::end);
}
Key insert() {
  return extended_key(scan_code::insert);
}
Key del() {
  return extended_key(scan_code::del);
}
Key word_left() {
  return extended_key(scan_code::control_left);
}
Key word_right() {
  return extended_key(scan_code::control_right);
}
Key cut_to_end() {
  return extended_key(scan_code::control_end);
}
Key backspace() {
  return character_key(key_code::backspace);
}
Key escape() {
  return character_key(key_code::escape);
}
Key tab() {
  return character_key(key_code::tab);
}

// Text keys type their characters; the other keys stand between them.
using Step = std::variant<std::string, Key>;

// The steps to play, then the state expected after the last of them; nothing is checked between
// steps, so a case that needs an earlier state must end there.
struct EditCase {
  const char* name;
  std::vector<Step> steps;
  std::string text;
  std::size_t cursor;
  bool insert_mode;
};

// The outcome of each press is ignored: a refused key shows in a case only by leaving the state as
// it was. The editor is not renewed after a key that ends the line, so steps after such a key
// would go to the same editor.
LineEditor run(const std::vector<Step>& steps) {
  LineEditor editor;
  for (const Step& step : steps) {
    if (const auto* text = std::get_if<std::string>(&step)) {
      for (const char c : *text) {
        // A plain char may be signed; the cast gives the key a code from 0 to 255.
        editor.press(character_key(static_cast<std::uint8_t>(c)));
      }
    } else {
      editor.press(std::get<Key>(step));
    }
  }
  return editor;
}

class Editing : public ::testing::TestWithParam<EditCase> {};

TEST_P(Editing, GivesTextCursorAndMode) {
  const EditCase& c = GetParam();
  const LineEditor editor = run(c.steps);
  EXPECT_EQ(editor.text(), c.text);
  EXPECT_EQ(editor.cursor(), c.cursor);
  EXPECT_EQ(editor.insert_mode(), c.insert_mode);
}

// The cursor counts from 0. In "1 22  333" the words start at 0, 2 and 6, so word_left from the
// end gives 6, then 2. A tab inserts spaces up to the next multiple of 8, even in overwrite mode:
// after "12" it adds six, and the 3 lands at position 8, leaving the cursor at 9; already at 8 it
// adds a full eight. With 247 characters and the cursor at the start, eight spaces make exactly
// 255, the largest line that still fits. Case names become test names, so they must be unique and
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        EditCase{"typing", {"12.5"}, "12.5", 4, false},
        EditCase{"overwrite_is_the_start_mode", {"123", home(), "9"}, "923", 1, false},
        EditCase{"insert_mode", {"123", home(), insert(), "9"}, "9123", 1, true},
        EditCase{"insert_toggles", {"12", home(), insert(), insert(), "9"}, "92", 1, false},
        EditCase{"backspace", {"123", backspace()}, "12", 2, false},
        EditCase{"backspace_at_start", {"1", home(), backspace()}, "1", 0, false},
        EditCase{"del", {"123", home(), del()}, "23", 0, false},
        EditCase{"del_at_end", {"123", del()}, "123", 3, false},
        EditCase{"left_right", {"123", left(), left(), right()}, "123", 2, false},
        EditCase{"left_at_start", {"1", home(), left()}, "1", 0, false},
        EditCase{"right_at_end", {"1", right()}, "1", 1, false},
        EditCase{"end", {"123", home(), end()}, "123", 3, false},
        EditCase{"moving_ends_insert", {"12", insert(), left()}, "12", 1, false},
        EditCase{"escape_erases", {"123", insert(), escape()}, "", 0, false},
        EditCase{"cut_to_end", {"12345", left(), left(), left(), cut_to_end()}, "12", 2, false},
        EditCase{"word_left", {"1 22  333", word_left()}, "1 22  333", 6, false},
        EditCase{"word_left_twice", {"1 22  333", word_left(), word_left()}, "1 22  333", 2, false},
        EditCase{"word_right", {"1 22  333", home(), word_right()}, "1 22  333", 2, false},
        EditCase{
            "word_right_to_end", {"1 22", home(), word_right(), word_right()}, "1 22", 4, false},
        EditCase{"tab_to_multiple_of_8", {"12", tab(), "3"}, "12      3", 9, false},
        EditCase{
            "tab_at_stop", {"12345678", tab()}, std::string("12345678") + "        ", 16, false},
        EditCase{"tab_inserts", {"ab", home(), tab()}, "        ab", 8, false},
        EditCase{"tab_fills_the_line_exactly",
                 {std::string(247, '7'), home(), tab()},
                 std::string(8, ' ').append(247, '7'),
                 8,
                 false},
        EditCase{"function_keys_ignored",
                 {"1", extended_key(scan_code::f1), extended_key(scan_code::f12), "2"},
                 "12",
                 2,
                 false},
        EditCase{"up_refused", {"1", extended_key(scan_code::up), "2"}, "12", 2, false},
        EditCase{"control_characters_refused", {"1", character_key(1), "2"}, "12", 2, false}),
    [](const auto& test) { return std::string(test.param.name); });

// Up and F10 both leave the text alone, yet up is refused and F10 counts as editing; the table
// above can't tell these apart. The editor still answers keys after enter, so one object serves
// for the whole sequence.
TEST(LineEditor, Outcomes) {
  LineEditor editor;
  EXPECT_EQ(editor.press(character_key('1')), Outcome::editing);
  EXPECT_EQ(editor.press(extended_key(scan_code::up)), Outcome::refused);
  EXPECT_EQ(editor.press(character_key(1)), Outcome::refused);
  EXPECT_EQ(editor.press(extended_key(scan_code::f10)), Outcome::editing);
  EXPECT_EQ(editor.press(character_key(key_code::enter)), Outcome::accepted);
  EXPECT_EQ(editor.press(character_key(key_code::control_c)), Outcome::broken);
  EXPECT_EQ(editor.press(break_key()), Outcome::broken);
}

TEST(LineEditor, HoldsAtMost255Characters) {
  LineEditor editor;
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(editor.press(character_key('7')), Outcome::editing);
  }
  EXPECT_EQ(editor.press(character_key('8')), Outcome::refused);
  // At position 255 the next stop is 256, so even the single space this tab needs is one too many.
  EXPECT_EQ(editor.press(character_key(key_code::tab)), Outcome::refused);
  EXPECT_EQ(editor.text(), std::string(255, '7'));
  editor.press(extended_key(scan_code::home));
  // The limit is on length, not on typing: in overwrite mode the 1 replaces the first 7 and the
  // line stays at 255. Once insert mode is on, the 2 would make it 256 and is refused, which
  // leaves the 1 in front.
  EXPECT_EQ(editor.press(character_key('1')), Outcome::editing) << "overwriting keeps the length";
  editor.press(extended_key(scan_code::insert));
  EXPECT_EQ(editor.press(character_key('2')), Outcome::refused);
  EXPECT_EQ(editor.text().size(), 255u);
  EXPECT_EQ(editor.text().front(), '1');
}

// From position 250 the next stop is 256, six spaces away, with room for five. The length must
// stay 250, not grow to 255.
TEST(LineEditor, TabNearTheLimitIsRefusedWhole) {
  LineEditor editor;
  for (int i = 0; i < 250; ++i) {
    editor.press(character_key('7'));
  }
  EXPECT_EQ(editor.press(character_key(key_code::tab)), Outcome::refused);
  EXPECT_EQ(editor.text().size(), 250u);
}

}  // namespace
}  // namespace trimbench
