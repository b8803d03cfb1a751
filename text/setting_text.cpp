#include "text/setting_text.h"

namespace trimbench {

std::string printable(std::string_view text) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      result += "\\x";
      result += hex_digits[byte >> 4];
      result += hex_digits[byte & 0xf];
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace trimbench
