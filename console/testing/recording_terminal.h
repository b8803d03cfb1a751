#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/testing/scripted_terminal.h"

namespace trimbench::testing {

// A scripted terminal that also keeps what a test of a whole program looks at: the screen shown
// while each number prompt waits, the stack depth of every keyboard poll, and where the run
// stood at each bell, as a count that the test chooses (the port accesses made so far, say).
class RecordingTerminal : public ScriptedTerminal {
 public:
  explicit RecordingTerminal(std::function<std::size_t()> progress = {})
      : progress_(std::move(progress)) {}

  std::optional<Key> read_key() override;
  void show(const Screen& screen, CursorShape cursor) override;
  void bell() override;

  std::vector<Screen> prompt_screens;
  std::vector<std::uintptr_t> poll_frames;
  std::vector<std::size_t> bells_at;

 private:
  std::function<std::size_t()> progress_;
};

}  // namespace trimbench::testing
