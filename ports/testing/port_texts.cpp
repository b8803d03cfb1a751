#include "ports/testing/port_texts.h"

namespace trimbench::testing {

namespace {

bool shown(const PortAccess& access, const PortFilter& filter) {
  return access.direction == 'w' && (!filter || filter(access.port));
}

std::string write_word(const PortAccess& access) {
  return std::to_string(access.port) + "=" + std::to_string(access.value);
}

}  // namespace

void append_word(std::string& text, std::string_view word) {
  if (!text.empty()) {
    text += ' ';
  }
  text += word;
}

std::string writes_text(const std::vector<PortAccess>& accesses, const PortFilter& filter) {
  return events_text(accesses, {}, filter);
}

std::string events_text(const std::vector<PortAccess>& accesses,
                        const std::vector<std::size_t>& bells_at, const PortFilter& filter) {
  std::string text;
  auto bell = bells_at.begin();
  for (std::size_t i = 0; i <= accesses.size(); ++i) {
    for (; bell != bells_at.end() && *bell == i; ++bell) {
      append_word(text, "beep");
    }
    if (i < accesses.size() && shown(accesses[i], filter)) {
      append_word(text, write_word(accesses[i]));
    }
  }
  return text;
}

}  // namespace trimbench::testing
