#include "text/setting_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trimbench {
namespace {

TEST(SettingText, ControlCharactersBecomeHexEscapes) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

}  // namespace
}  // namespace trimbench
