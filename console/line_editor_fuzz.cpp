// Arbitrary keys at a number prompt: byte 0 and the next byte are an extended key, 255 is
// Ctrl+Break, any other byte the key of that character. The line never outgrows its limit and
// the cursor never leaves it, until the line is accepted or broken off.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/key.h"
#include "console/line_editor.h"

namespace {

constexpr std::uint8_t break_byte = 255;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trimbench::LineEditor;
  LineEditor editor;
  for (std::size_t i = 0; i < size; ++i) {
    trimbench::Key key;
    if (data[i] == 0 && i + 1 < size) {
      key = trimbench::extended_key(data[++i]);
    } else if (data[i] == break_byte) {
      key = trimbench::break_key();
    } else {
      key = trimbench::character_key(data[i]);
    }
    const LineEditor::Outcome outcome = editor.press(key);
    if (editor.text().size() > trimbench::line_capacity || editor.cursor() > editor.text().size()) {
      std::abort();
    }
    if (outcome == LineEditor::Outcome::accepted || outcome == LineEditor::Outcome::broken) {
      editor = LineEditor{};
    }
  }
  return 0;
}
