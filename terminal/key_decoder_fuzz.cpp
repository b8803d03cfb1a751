// Arbitrary bytes from a terminal or a pipe. The first byte sets the time between bytes, so
// both a lone Esc and a sequence split across reads are reached. Every key that comes out is
// one the PC keyboard could give, the type-ahead never overflows, and once the input ends
// every byte taken has been turned into keys or dropped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "console/key.h"
#include "terminal/key_decoder.h"
#include "terminal/type_ahead.h"

namespace {

using trimbench::Key;
using trimbench::KeyDecoder;

void check(const Key& key) {
  const bool valid = key.is_break
                         ? key.text.empty()
                         : key.text.size() == 1 || (key.text.size() == 2 && key.text[0] == '\0');
  if (!valid) {
    std::abort();
  }
}

void drain(KeyDecoder& decoder, KeyDecoder::Clock::time_point now) {
  std::size_t keys = 0;
  while (const std::optional<Key> key = decoder.next_key(now)) {
    check(*key);
    if (++keys > trimbench::TypeAhead::capacity) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const auto gap = std::chrono::milliseconds(data[0] % 80);
  KeyDecoder decoder;
  KeyDecoder::Clock::time_point now{};
  for (const std::uint8_t byte : std::span(data + 1, size - 1)) {
    now += gap;
    if (decoder.room() == 0) {
      drain(decoder, now);
    }
    if (decoder.feed(std::span(&byte, 1), now) != 1) {
      std::abort();
    }
  }
  now += gap;
  drain(decoder, now);
  decoder.end_input();
  drain(decoder, now);
  if (!decoder.exhausted()) {
    std::abort();
  }
  return 0;
}
