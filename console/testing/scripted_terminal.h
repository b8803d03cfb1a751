#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "console/terminal_edge.h"

namespace trimbench::testing {

// A terminal for tests: keys come from a script, nothing is drawn, and time passes only on a
// clock of its own, when the console sleeps. Once the script is used up the input has ended,
// so a program under test ends at its next poll or line input.
class ScriptedTerminal : public Terminal {
 public:
  // Each character is one key; "\n" stands for Enter.
  ScriptedTerminal& type(std::string_view text);
  ScriptedTerminal& press(Key key);
  // Polls that find no key before the next scripted key. Keys not parted by such a gap from
  // the ones before them were typed ahead, so discard_typeahead() drops them together.
  ScriptedTerminal& idle(std::size_t polls);

  std::optional<Key> read_key() override;
  bool key_waiting() override {
    return !script_.empty() && std::holds_alternative<Key>(script_.front());
  }
  std::optional<Key> wait_key() override;
  bool input_ended() override { return script_.empty(); }
  void discard_typeahead() override;
  void show(const Screen&, CursorShape cursor) override { last_cursor = cursor; }
  void bell() override { ++bells; }
  Clock::time_point now() override { return now_; }
  // Time jumps to the deadline, and on by late_by as a real sleep may wake late.
  void wait_until(Clock::time_point deadline) override;
  // As wait_until, but a key scripted next ends it at once. What another process does in a test
  // happens between polls, so no other source ends it early.
  void wait_for_input(Clock::time_point deadline) override {
    if (!key_waiting()) {
      wait_until(deadline);
    }
  }
  void finish(const Screen&) override { finished = true; }
  bool is_interactive() const override { return interactive; }

  int bells = 0;
  bool finished = false;
  bool interactive = false;
  CursorShape last_cursor = CursorShape::hidden;
  Clock::duration late_by{};
  int sleeps = 0;

 private:
  std::deque<std::variant<Key, std::size_t>> script_;
  // Any point will do; a real monotonic clock is far from its epoch too.
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
};

}  // namespace trimbench::testing
