/*
 * Writes the running program's name and process id into the shared bench header one character at a
 * time, and reads them back as the holder that the refusal text names.
 */
#include "holder_claims.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "bench/board_model.h"
#include "text/setting_text.h"

namespace trimbench {

BenchHolder holder_of(const BenchHeader& header) {
  std::string name;
  for (const char& c : header.holder_name) {
    const char letter = load(c);
    if (letter == '\0') {
      break;
    }
    name += letter;
  }
  return {plain_ascii(name), load(header.holder_pid)};
}

void note_holder(SharedBench& state, std::string_view holder) {
  BenchHeader& header = state.header;
  std::array<char, 16> holder_name{};
  // At most 15 characters are copied, so the last of the 16 stays zero; storing all 16 also clears
  // the tail of a longer earlier name.
  std::copy_n(holder.begin(), std::min(holder.size(), holder_name.size() - 1), holder_name.begin());
  for (std::size_t i = 0; i < holder_name.size(); ++i) {
    store(header.holder_name[i], holder_name[i]);
  }
  store(header.holder_pid, static_cast<std::int32_t>(::getpid()));
}

std::string in_use(BenchName bench, const std::string& holder) {
  return bench.text() + " is in use by " + holder;
}

std::string BenchHolder::text() const {
  return program + " (process " + std::to_string(pid) + ")";
}

}  // namespace trimbench
