#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.h"

namespace trimbench {

// The code page 437 glyph of a character code as a Unicode code point; code 0 shows as a space.
char32_t glyph_of(std::uint8_t code);

// The code whose glyph a typed character is; none when code page 437 has no such glyph.
std::optional<std::uint8_t> code_of_glyph(char32_t glyph);

void append_utf8(std::string& text, char32_t code_point);

// The screen as UTF-8 text, one line a row, without trailing spaces or trailing empty rows.
std::string screen_text(const Screen& screen);

}  // namespace trimbench
