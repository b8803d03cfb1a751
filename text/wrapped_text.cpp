/*
 * Breaks text greedily: a word joins the open line if it fits with its space, otherwise that line
 * is closed and the word starts the next. The overload for a text splits it and hands the words
 * on.
 */
#include "text/wrapped_text.h"

#include <algorithm>

namespace trimbench {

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
    // The rest of a cut word stays open for the next word to join.
    line = word;
  }
  lines.push_back(line);
  return lines;
}

std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> words;
  while (!text.empty()) {
    // Without a further space, find gives npos, which min turns into the text's end.
    const std::size_t end = std::min(text.find(' '), text.size());
    if (end > 0) {
      words.emplace_back(text.substr(0, end));
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return wrapped(words, width);
}

}  // namespace trimbench
