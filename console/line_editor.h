#pragma once

#include <cstddef>
#include <string>

#include "console/key.h"

namespace trimbench {

// The most characters one typed line holds.
inline constexpr std::size_t line_capacity = 255;

// The editing of one typed line at a number prompt; it knows keys and text, not the screen.
class LineEditor {
 public:
  enum class Outcome { editing, refused, accepted, broken };

  LineEditor() { text_.reserve(line_capacity); }

  // refused: the key sounds the bell and changes nothing.
  Outcome press(const Key& key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_mode_; }

 private:
  Outcome type(char c);
  Outcome tab();
  Outcome press_extended(std::uint8_t scan);
  void previous_word();
  void next_word();

  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_mode_ = false;
};

}  // namespace trimbench
