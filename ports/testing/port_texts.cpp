/*
 * Turns recorded port accesses into one line of words that a test can compare with the line it
 * expects. Both writes_text and events_text run through the same loop, and code_and_select builds
 * the expected side in the same "PORT=VALUE" form, so the two must change together.
 */
#include "ports/testing/port_texts.h"

#include "ports/port_map.h"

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
  // Runs one step past the last access so that bells rung after it still come out. Two writes with
  // bells at 0 and 2 give "beep", the two writes, then "beep". The positions must be in ascending
  // order, as the iterator never goes back.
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

PortFilter code_or_select_ports(int channel_count, std::uint16_t select_base) {
  // Captures by value, because the filter outlives the arguments of this call.
  return [=](std::uint16_t port) {
    return port == select_base || port == select_base + 1 ||
           (port >= board_base && port < board_base + 2 * channel_count);
  };
}

std::string code_and_select(int channel, int high_part, int low_part, std::uint16_t select_base,
                            bool current_loop) {
  const int port = board_base + 2 * channel;
  const int meter = current_loop ? select_base + 1 : select_base;
  const int other = current_loop ? select_base : select_base + 1;
  std::string text;
  append_word(text, std::to_string(port) + "=" + std::to_string(high_part));
  append_word(text, std::to_string(port + 1) + "=" + std::to_string(low_part));
  // The select value has one bit per channel: channel 3 gives 8.
  append_word(text, std::to_string(meter) + "=" + std::to_string(1 << channel));
  append_word(text, std::to_string(other) + "=0");
  return text;
}

}  // namespace trimbench::testing
