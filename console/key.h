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
inline constexpr std::uint8_t control_at = 3;  // Ctrl+2, which a terminal sends as NUL
inline constexpr std::uint8_t back_tab = 15;   // Shift+Tab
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
inline constexpr std::uint8_t shift_f1 = 84;    // to Shift+F10 at 93
inline constexpr std::uint8_t control_f1 = 94;  // to Ctrl+F10 at 103
inline constexpr std::uint8_t alt_f1 = 104;     // to Alt+F10 at 113
inline constexpr std::uint8_t control_left = 115;
inline constexpr std::uint8_t control_right = 116;
inline constexpr std::uint8_t control_end = 117;
inline constexpr std::uint8_t control_page_down = 118;
inline constexpr std::uint8_t control_home = 119;
inline constexpr std::uint8_t control_page_up = 132;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t shift_f11 = 135;
inline constexpr std::uint8_t shift_f12 = 136;
inline constexpr std::uint8_t control_f11 = 137;
inline constexpr std::uint8_t control_f12 = 138;
inline constexpr std::uint8_t alt_f11 = 139;
inline constexpr std::uint8_t alt_f12 = 140;

// The letter keys A to Z, as Alt with a letter gives them; they run along the keyboard's rows.
inline constexpr std::uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
}  // namespace scan_code

namespace key_code {
inline constexpr std::uint8_t control_c = 3;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t escape = 27;
}  // namespace key_code

}  // namespace trimbench
