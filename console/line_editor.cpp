/*
 * Edits one line of typed text, key by key. A key changes the text, the cursor and the insert
 * mode, which all handlers share, and the outcome tells the caller whether to go on, take the
 * line, break off or treat the key as refused. The cursor stays between 0 and the text's length,
 * where the length itself means the end of the line. A refused key leaves all three unchanged.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace trimbench {

namespace {

constexpr std::size_t tab_width = 8;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_typed_character(std::uint8_t code) {
  return code >= 32 && code != 127;
}

}  // namespace

LineEditor::Outcome LineEditor::press(const Key& key) {
  if (key.is_break) {
    return Outcome::broken;
  }
  if (key.text.size() == 2) {
    return press_extended(static_cast<std::uint8_t>(key.text[1]));
  }
  if (key.text.size() != 1) {
    return Outcome::refused;
  }
  // Unsigned, so that codes from 128 up pass the test for typed characters instead of turning
  // negative where char is signed.
  const auto code = static_cast<std::uint8_t>(key.text[0]);
  switch (code) {
    case key_code::enter:
      return Outcome::accepted;
    case key_code::control_c:
      return Outcome::broken;
    case key_code::backspace:
      if (cursor_ > 0) {
        text_.erase(--cursor_, 1);
      }
      return Outcome::editing;
    case key_code::tab:
      return tab();
    case key_code::escape:
      text_.clear();
      cursor_ = 0;
      insert_mode_ = false;
      return Outcome::editing;
    default:
      return is_typed_character(code) ? type(key.text[0]) : Outcome::refused;
  }
}

LineEditor::Outcome LineEditor::type(char c) {
  // Overwriting keeps the length, so it works even in a full line; at the end of the text a
  // character is appended in either mode.
  if (!insert_mode_ && cursor_ < text_.size()) {
    text_[cursor_++] = c;
    return Outcome::editing;
  }
  if (text_.size() >= line_capacity) {
    return Outcome::refused;
  }
  text_.insert(cursor_++, 1, c);
  return Outcome::editing;
}

LineEditor::Outcome LineEditor::tab() {
  // Fills up to the next multiple of 8: 5 spaces from cursor 3, a full 8 from cursor 8. They are
  // inserted even in overwrite mode, and refused as a whole if they don't fit.
  const std::size_t spaces = tab_width - cursor_ % tab_width;
  if (text_.size() + spaces > line_capacity) {
    return Outcome::refused;
  }
  text_.insert(cursor_, spaces, ' ');
  cursor_ += spaces;
  return Outcome::editing;
}

LineEditor::Outcome LineEditor::press_extended(std::uint8_t scan) {
  if ((scan >= scan_code::f1 && scan <= scan_code::f10) || scan == scan_code::f11 ||
      scan == scan_code::f12) {
    return Outcome::editing;
  }
  // Cases that break out of the switch also end insert mode; Insert and Del return directly and so
  // keep it.
  switch (scan) {
    case scan_code::insert:
      insert_mode_ = !insert_mode_;
      return Outcome::editing;
    case scan_code::del:
      if (cursor_ < text_.size()) {
        text_.erase(cursor_, 1);
      }
      return Outcome::editing;
    case scan_code::left:
      cursor_ = cursor_ > 0 ? cursor_ - 1 : 0;
      break;
    case scan_code::right:
      cursor_ = std::min(cursor_ + 1, text_.size());
      break;
    case scan_code::control_left:
      previous_word();
      break;
    case scan_code::control_right:
      next_word();
      break;
    case scan_code::home:
      cursor_ = 0;
      break;
    case scan_code::end:
      cursor_ = text_.size();
      break;
    case scan_code::control_end:
      text_.erase(cursor_);
      break;
    default:
      return Outcome::refused;
  }
  insert_mode_ = false;
  return Outcome::editing;
}

void LineEditor::previous_word() {
  // Blanks are skipped first, so in "ab  cd" the cursor goes from 6 to 4, and from 4 to 0.
  while (cursor_ > 0 && is_blank(text_[cursor_ - 1])) {
    --cursor_;
  }
  while (cursor_ > 0 && !is_blank(text_[cursor_ - 1])) {
    --cursor_;
  }
}

void LineEditor::next_word() {
  while (cursor_ < text_.size() && !is_blank(text_[cursor_])) {
    ++cursor_;
  }
  while (cursor_ < text_.size() && is_blank(text_[cursor_])) {
    ++cursor_;
  }
}

}  // namespace trimbench
