#include "text/setting_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trimbench {
namespace {

TEST(SettingText, ControlCharactersOfBothSetsBecomeHexEscapes) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"xterm-256color", "xterm-256color"},
      {"/tmp/a b/trace", "/tmp/a b/trace"},
      {"\x1b[2J", "\\x1b[2J"},
      {"line\nbreak\r", "line\\x0abreak\\x0d"},
      {"nul\0x"s, "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      // C1: as a byte of its own, and as the code points U+0080 to U+009F.
      {"\x9b[2J", "\\x9b[2J"},
      {"\x80x\x9f", "\\x80x\\x9f"},
      {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},
      {"\xc2\x85line", "\\xc2\\x85line"},
      // Bytes 0x80 to 0x9F within other characters are theirs: U+00DB, the euro sign, U+00A0.
      {"\xc3\x9b\xe2\x82\xac\xc2\xa0", "\xc3\x9b\xe2\x82\xac\xc2\xa0"},
      // Not well-formed, each byte escaped: an overlong ESC, a cut sequence, a byte of Latin-1,
      // a byte that no UTF-8 holds, a lone continuation byte past C1.
      {"\xc0\x9b", "\\xc0\\x9b"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"caf\xe9", "caf\\xe9"},
      {"VR\xff=1", "VR\\xff=1"},
      {"\xa9", "\\xa9"},
      // An encoded UTF-16 surrogate is no character, so each of its bytes is escaped: U+DB9B ends
      // in the byte of the 8-bit CSI.
      {"\xed\xae\x9b[2J", "\\xed\\xae\\x9b[2J"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.shown;
  }
}

TEST(SettingText, APlainAsciiNameShowsEveryOtherByteEscaped) {
  EXPECT_EQ(plain_ascii("m517trim"), "m517trim");
  EXPECT_EQ(plain_ascii("M-539 \\ ~"), "M-539 \\ ~");
  EXPECT_EQ(plain_ascii("m\xff\xc3\xa9\x1b[2J\x7f"), "m\\xff\\xc3\\xa9\\x1b[2J\\x7f");
}

}  // namespace
}  // namespace trimbench
