/*
 * Plays keys and idle gaps from the front of one queue. read_key takes a key or counts one poll
 * off a gap, wait_key repeats that until a key comes, and discard_typeahead drops keys up to the
 * next gap. An empty queue is the end of the input.
 */
#include "console/testing/scripted_terminal.h"

namespace trimbench::testing {

ScriptedTerminal& ScriptedTerminal::type(std::string_view text) {
  for (const char c : text) {
    press(character_key(c == '\n' ? key_code::enter : static_cast<std::uint8_t>(c)));
  }
  return *this;
}

ScriptedTerminal& ScriptedTerminal::press(Key key) {
  script_.emplace_back(std::move(key));
  return *this;
}

ScriptedTerminal& ScriptedTerminal::idle(std::size_t polls) {
  // A gap of 0 would wrap round to a huge count when read_key decrements it.
  if (polls > 0) {
    script_.emplace_back(polls);
  }
  return *this;
}

std::optional<Key> ScriptedTerminal::read_key() {
  if (script_.empty()) {
    return std::nullopt;
  }
  if (auto* gap = std::get_if<std::size_t>(&script_.front())) {
    if (--*gap == 0) {
      script_.pop_front();
    }
    return std::nullopt;
  }
  Key key = std::get<Key>(std::move(script_.front()));
  script_.pop_front();
  return key;
}

void ScriptedTerminal::discard_typeahead() {
  while (!script_.empty() && std::holds_alternative<Key>(script_.front())) {
    script_.pop_front();
  }
}

void ScriptedTerminal::wait_until(Clock::time_point deadline) {
  if (now_ < deadline) {
    // A deadline already reached adds no lateness and counts as no sleep.
    now_ = deadline + late_by;
    ++sleeps;
  }
}

std::optional<Key> ScriptedTerminal::wait_key() {
  while (!script_.empty()) {
    if (auto key = read_key()) {
      return key;
    }
  }
  return std::nullopt;
}

}  // namespace trimbench::testing
