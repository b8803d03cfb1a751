#include "terminal/narrow_glyphs.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstring>
#include <string_view>

namespace trimbench {

namespace {

// The ASCII stand-in of every code, sixteen a line: letters without their accents, Greek
// letters as the Latin ones they look like, the pictographs and signs as the nearest ASCII.
constexpr std::string_view stand_ins =
    " oO*****#o#>+dd*"
    "><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    ".:%|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_||\""
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

constexpr LineGlyph none = LineGlyph::none;
constexpr LineGlyph h = LineGlyph::horizontal;
constexpr LineGlyph v = LineGlyph::vertical;
constexpr LineGlyph ul = LineGlyph::upper_left;
constexpr LineGlyph ur = LineGlyph::upper_right;
constexpr LineGlyph ll = LineGlyph::lower_left;
constexpr LineGlyph lr = LineGlyph::lower_right;
constexpr LineGlyph lt = LineGlyph::left_tee;
constexpr LineGlyph rt = LineGlyph::right_tee;
constexpr LineGlyph tt = LineGlyph::top_tee;
constexpr LineGlyph bt = LineGlyph::bottom_tee;
constexpr LineGlyph x = LineGlyph::cross;
constexpr LineGlyph cb = LineGlyph::checker_board;

// Codes 176 to 218: the shades and the single and double box drawing. The alternate set has
// single lines only, so a double line is drawn single; of the shades it has the middle one.
constexpr LineGlyph line_glyphs[43] = {
    none, cb, none, v,  rt, rt, rt, ur, ur, rt, v,  ur, lr, lr, lr, ur, ll, bt, tt, lt, h,  x,
    lt,   lt, ll,   ul, bt, tt, lt, h,  x,  bt, bt, tt, tt, ll, ll, ul, ul, x,  x,  lr, ul,
};
constexpr std::uint8_t first_line_glyph = 176;

static_assert(stand_ins.size() == 256);

}  // namespace

bool locale_is_utf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

NarrowGlyph narrow_glyph(std::uint8_t code) {
  const bool line = code >= first_line_glyph && code < first_line_glyph + std::size(line_glyphs);
  return {stand_ins[code], line ? line_glyphs[code - first_line_glyph] : none};
}

void append_glyph_ascii(std::string& text, std::uint8_t code) {
  text += stand_ins[code];
}

}  // namespace trimbench
