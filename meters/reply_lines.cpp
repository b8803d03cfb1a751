/*
 * Cuts whole lines off the front of the pending bytes; what follows a line stays for the next
 * take.
 */
#include "meters/reply_lines.h"

namespace trimbench {

ReplyLines::Take ReplyLines::take(std::string& line) {
  const std::size_t end = pending_.find('\n');
  const std::size_t length = end == std::string::npos ? pending_.size() : end;
  // A CR in last place is not counted even before its LF has come, so 4096 bytes and a CR still
  // wait.
  const bool cr = length > 0 && pending_[length - 1] == '\r';
  if (length - (cr ? 1 : 0) > longest_line) {
    pending_.clear();
    return Take::too_long;
  }
  if (end == std::string::npos) {
    return Take::none_yet;
  }
  line.assign(pending_, 0, length - (cr ? 1 : 0));
  pending_.erase(0, end + 1);
  return Take::line;
}

std::string_view without_cr(std::string_view line) {
  return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

}  // namespace trimbench
