/*
 * Lays out help text in two passes: the first finds one text column for all rows, the second wraps
 * each text into it.
 */
#include "text/help_table.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "text/wrapped_text.h"

namespace trimbench {

namespace {

constexpr std::size_t line_width = 79;
constexpr std::size_t indent = 2;
constexpr std::size_t gap = 2;
constexpr std::size_t least_text_width = 40;
constexpr std::size_t widest_text_column = line_width - least_text_width;

}  // namespace

std::string help_table(std::span<const HelpRow> rows) {
  std::size_t text_column = 0;
  for (const HelpRow& row : rows) {
    text_column = std::max(text_column, indent + row.name.size() + gap);
  }
  text_column = std::min(text_column, widest_text_column);
  std::string table;
  for (const HelpRow& row : rows) {
    std::string line = std::string(indent, ' ') + std::string(row.name);
    // A name of 35 characters just fits, 2 + 35 + 2 = 39; one of 36 gets its own line.
    if (line.size() + gap > text_column) {
      table += line + "\n";
      line.clear();
    }
    for (const std::string& part : wrapped(row.text, line_width - text_column)) {
      // Padding only before actual text keeps a row without any from ending in spaces.
      if (!part.empty()) {
        line.resize(text_column, ' ');
      }
      table += line + part + "\n";
      // Later parts start from an empty line, so resize pads them from the left edge.
      line.clear();
    }
  }
  return table;
}

std::string help_paragraph(std::string_view text) {
  std::string paragraph;
  for (const std::string& line : wrapped(text, line_width)) {
    paragraph += line + "\n";
  }
  return paragraph;
}

}  // namespace trimbench
