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

// Appends the glyph of a code to a text, as some character set writes it.
using GlyphWriter = void (*)(std::string& text, std::uint8_t code);
void append_glyph_utf8(std::string& text, std::uint8_t code);

// The screen as text, one line a row, without trailing spaces or trailing empty rows; UTF-8
// unless another writer is given.
std::string screen_text(const Screen& screen, GlyphWriter append_glyph = append_glyph_utf8);

}  // namespace trimbench
