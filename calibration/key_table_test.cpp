/*
 * Checks how a key text is matched with a key's name, and that a table runs the matching rows in
 * order. The matching cases pair texts that must be equal with near misses; the table cases let
 * each action append a letter, so the resulting string shows both which rows ran and in what
 * order.
 */
#include "calibration/key_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace trimbench {
namespace {

TEST(IsKey, ALetterIsEitherCaseAndEveryOtherKeyTextItself) {
  struct Case {
    std::string_view key_text;
    std::string_view key;
    bool is;
  };
  // The two-character keys give their length, since a plain literal would end at the leading null.
  // "@" and "`" lie 32 apart in ASCII, just as "A" and "a" do, so folding case by that distance
  // without a range check would make them equal.
  const Case cases[] = {
      {"V", "V", true},
      {"v", "V", true},
      {"q", "Q", true},
      {"F", "f", true},
      {"+", "+", true},
      {"=", "+", false},
      {"-", "-", true},
      {"_", "-", false},
      {"", "V", false},
      {"", "", true},
      {"VV", "V", false},
      // An extended key is none of the letter keys, and its scan code is compared as it is.
      {std::string_view("\0v", 2), "V", false},
      {std::string_view("\0M", 2), std::string_view("\0M", 2), true},
      {std::string_view("\0m", 2), std::string_view("\0M", 2), false},
      // Only the 26 letters have two cases: "@" and "`" stand beside them in the code page.
      {"@", "`", false},
      {"[", "{", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.key_text << "\" as \"" << c.key << '"');
    EXPECT_EQ(is_key(c.key_text, c.key), c.is);
  }
}

TEST(RunKeyTable, RunsTheRowsOfTheKeyInTheOrderOfTheTable) {
  // "A" stands in two rows with "B" between them: "a" must give "ac", which shows that the search
  // goes on after the first match.
  constexpr std::array<KeyBinding<std::string>, 4> keys{{
      {"A", [](std::string& acts) { acts += "a"; }},
      {"B", [](std::string& acts) { acts += "b"; }},
      {"A", [](std::string& acts) { acts += "c"; }},
      {"+", [](std::string& acts) { acts += "+"; }},
  }};
  for (const auto& [key_text, acts] : {std::pair<std::string_view, std::string_view>{"a", "ac"},
                                       {"A", "ac"},
                                       {"b", "b"},
                                       {"+", "+"},
                                       {"", ""},
                                       {"x", ""}}) {
    SCOPED_TRACE(key_text);
    std::string done;
    run_key_table<std::string>(keys, key_text, done);
    EXPECT_EQ(done, acts);
  }
}

}  // namespace
}  // namespace trimbench
