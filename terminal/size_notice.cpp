/*
 * Words a notice of the needed and the present terminal size, wrapped to the present width. The
 * long wording is tried first, then the short one, and if neither fits the height the short one is
 * cut.
 */
#include "terminal/size_notice.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "console/screen.h"
#include "text/wrapped_text.h"

namespace trimbench {

namespace {

std::string size_text(int columns, int rows) {
  return std::to_string(columns) + " x " + std::to_string(rows);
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
  // Here lines holds the short wording with more than height lines, so this only cuts and adds no
  // empty ones.
  lines.resize(height);
  return lines;
}

}  // namespace trimbench
