#include "terminal/size_notice.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "console/screen.h"

namespace trimbench {

namespace {

std::string size_text(int columns, int rows) {
  return std::to_string(columns) + " x " + std::to_string(rows);
}

// The words in lines of at most `width` characters; a word wider than that is cut.
std::vector<std::string> wrapped(const std::vector<std::string>& words, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string_view word : words) {
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += ' ';
      line += word;
      continue;
    }
    if (!line.empty()) {
      lines.push_back(line);
    }
    for (; word.size() > width; word.remove_prefix(width)) {
      lines.emplace_back(word.substr(0, width));
    }
    line = word;
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> size_notice(int columns, int rows) {
  const std::string needed = size_text(screen_columns, screen_rows);
  const std::string present = size_text(columns, rows);
  // Each size stays whole on one line, so that it never reads as another.
  const std::vector<std::vector<std::string>> wordings = {
      {"Please", "make", "the", "terminal", "at", "least", needed, "(it", "is", present + ")"},
      {"Needs", needed + ",", "is", present},
  };
  const auto width = static_cast<std::size_t>(std::max(columns, 1));
  const auto height = static_cast<std::size_t>(std::max(rows, 1));
  std::vector<std::string> lines;
  for (const std::vector<std::string>& words : wordings) {
    lines = wrapped(words, width);
    if (lines.size() <= height) {
      return lines;
    }
  }
  lines.resize(height);
  return lines;
}

}  // namespace trimbench
