#include "text/setting_text.h"

#include <cstddef>
#include <cstdint>

namespace trimbench {

namespace {

// char may be signed, so \xe9 has to become 233 here; a sign-extended value would index outside
// hex_digits after the shift.
unsigned byte_of(char c) {
  return static_cast<unsigned char>(c);
}

void append_escaped(std::string& text, std::string_view bytes) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  for (const char c : bytes) {
    text += "\\x";
    text += hex_digits[byte_of(c) >> 4];
    text += hex_digits[byte_of(c) & 0xf];
  }
}

struct Character {
  std::size_t length;  // 0 where no well-formed UTF-8 sequence starts
  std::uint32_t code;
};

// Needs a text that is not empty. The bytes c3 a9 give 0x03 << 6 | 0x29, which is 0xe9, with
// length 2.
Character next_character(std::string_view text) {
  const unsigned lead = byte_of(text[0]);
  if (lead < 0x80) {
    return {1, lead};
  }
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t least = 0;  // the shortest form is the only one
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    code = lead & 0x1f;
    least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    code = lead & 0x0f;
    least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return {0, 0};
  }
  if (text.size() < length) {
    return {0, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte_of(text[i]);
    if ((next & 0xc0) != 0x80) {
      return {0, 0};
    }
    code = code << 6 | (next & 0x3f);
  }
  // Refuses overlong forms, surrogates and codes beyond Unicode: c0 9b decodes to 0x1b, below the
  // least 0x80, so it cannot pass for an ESC.
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    return {0, 0};
  }
  return {length, code};
}

bool is_control(std::uint32_t code) {
  return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const Character character = next_character(text);
    // A byte that starts nothing well-formed is escaped alone: a terminal would show it as
    // whatever its own charset makes of it, or take it for the start of a control.
    const std::size_t length = character.length == 0 ? 1 : character.length;
    if (character.length == 0 || is_control(character.code)) {
      append_escaped(result, text.substr(0, length));
    } else {
      result += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return result;
}

std::string plain_ascii(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (byte_of(c) >= 0x20 && byte_of(c) < 0x7f) {
      result += c;
    } else {
      append_escaped(result, std::string_view(&c, 1));
    }
  }
  return result;
}

}  // namespace trimbench
