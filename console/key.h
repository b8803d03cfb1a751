#pragma once

#include <cstdint>
#include <string>

namespace trimbench {

// A key as the PC keyboard delivers it: one character, or character 0 and a scan code.
// The text stays within the small-string buffer, so keys never allocate.
struct Key {
  std::string text;
  bool is_break = false;  // Ctrl+Break, which has no key text

  friend bool operator==(const Key&, const Key&) = default;
};

inline Key character_key(std::uint8_t code) {
  return Key{std::string(1, static_cast<char>(code))};
}
inline Key extended_key(std::uint8_t scan_code) {
  return Key{std::string{'\0', static_cast<char>(scan_code)}};
}
inline Key break_key() {
  return Key{{}, true};
}

namespace scan_code {
inline constexpr std::uint8_t f1 = 59;
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t control_left = 115;
inline constexpr std::uint8_t control_right = 116;
inline constexpr std::uint8_t control_end = 117;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
}  // namespace scan_code

namespace key_code {
inline constexpr std::uint8_t control_c = 3;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t escape = 27;
}  // namespace key_code

}  // namespace trimbench
