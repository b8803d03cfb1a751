/*
 * Each override records one observation and then lets ScriptedTerminal do its part, so the script
 * runs on as it would without the recording.
 */
#include "console/testing/recording_terminal.h"

namespace trimbench::testing {

std::optional<Key> RecordingTerminal::read_key() {
  poll_frames.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  return ScriptedTerminal::read_key();
}

void RecordingTerminal::show(const Screen& screen, CursorShape cursor) {
  if (cursor != CursorShape::hidden) {
    prompt_screens.push_back(screen);
  }
  ScriptedTerminal::show(screen, cursor);
}

void RecordingTerminal::bell() {
  // Without a progress function a bell is recorded as 0.
  bells_at.push_back(progress_ ? progress_() : 0);
  ScriptedTerminal::bell();
}

}  // namespace trimbench::testing
