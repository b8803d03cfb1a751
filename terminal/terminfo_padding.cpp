#include "terminal/terminfo_padding.h"

namespace trimbench {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the padding that starts the text: "$<", a delay in milliseconds with at most
// one point, the flags '*' and '/', then ">"; 0 when the text starts none.
std::size_t padding_length(std::string_view text) {
  if (!text.starts_with("$<")) {
    return 0;
  }
  std::size_t end = 2;
  const auto skip_digits = [&] {
    const std::size_t start = end;
    while (end < text.size() && is_digit(text[end])) {
      ++end;
    }
    return end > start;
  };
  bool delay = skip_digits();
  if (end < text.size() && text[end] == '.') {
    ++end;
    delay = skip_digits() || delay;
  }
  while (end < text.size() && (text[end] == '*' || text[end] == '/')) {
    ++end;
  }
  return delay && end < text.size() && text[end] == '>' ? end + 1 : 0;
}

}  // namespace

std::string without_padding(std::string_view capability) {
  std::string bytes;
  while (!capability.empty()) {
    if (const std::size_t padding = padding_length(capability)) {
      capability.remove_prefix(padding);
      continue;
    }
    bytes += capability.front();
    capability.remove_prefix(1);
  }
  return bytes;
}

}  // namespace trimbench
