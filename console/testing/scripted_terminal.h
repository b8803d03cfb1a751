#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "console/terminal.h"

namespace trimbench::testing {

// A terminal for tests: keys come from a script, nothing is drawn, time does not pass.
// Once the script is used up the input has ended, so a program under test ends at its next
// poll or line input.
class ScriptedTerminal : public Terminal {
 public:
  // Each character is one key; "\n" stands for Enter.
  ScriptedTerminal& type(std::string_view text);
  ScriptedTerminal& press(Key key);
  // Polls that find no key before the next scripted key.
  ScriptedTerminal& idle(std::size_t polls);

  std::optional<Key> read_key() override;
  std::optional<Key> wait_key() override;
  bool input_ended() override { return script_.empty(); }
  void discard_typeahead() override {}
  void show(const Screen&, CursorShape cursor) override { last_cursor = cursor; }
  void bell() override { ++bells; }
  void wait_until(Clock::time_point) override {}
  void finish(const Screen&) override { finished = true; }
  bool is_interactive() const override { return interactive; }

  int bells = 0;
  bool finished = false;
  bool interactive = false;
  CursorShape last_cursor = CursorShape::hidden;

 private:
  std::deque<std::variant<Key, std::size_t>> script_;
};

}  // namespace trimbench::testing
