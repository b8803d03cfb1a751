#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trimbench {

// The longest line a meter may send or take, without its end.
inline constexpr std::size_t longest_line = 4096;

// Splits bytes as they come, in pieces of any size, into lines that end in LF or CR LF.
class ReplyLines {
 public:
  enum class Take { line, none_yet, too_long };

  void add(std::string_view bytes) { pending_.append(bytes); }
  // The next whole line, without its end, into line. too_long once more than longest_line bytes
  // come without an end; what is pending is then of no use and is dropped.
  Take take(std::string& line);
  bool empty() const { return pending_.empty(); }

 private:
  std::string pending_;
};

// A line without the CR that may stand before its LF.
std::string_view without_cr(std::string_view line);

}  // namespace trimbench
