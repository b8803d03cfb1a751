#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "meters/meter_error.h"
#include "meters/reply_lines.h"
#include "meters/scpi_replies.h"

// Whatever a meter sends, in whatever pieces, is framed into lines and each line read as each
// reply a client asks for: taken or refused in one line, never more.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trimbench;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReplyLines lines;
  const std::size_t half = size / 2;
  lines.add(bytes.substr(0, half));
  lines.add(bytes.substr(half));
  std::string line;
  while (lines.take(line) == ReplyLines::Take::line) {
    for (const auto parse : {+[](std::string_view reply) { parse_identity("meter", reply); },
                             +[](std::string_view reply) { parse_reading("meter", reply); },
                             +[](std::string_view reply) { parse_error_report("meter", reply); }}) {
      try {
        parse(line);
      } catch (const MeterError& error) {
        if (std::string_view(error.what()).find('\n') != std::string_view::npos) {
          __builtin_trap();
        }
      }
    }
  }
  return 0;
}
