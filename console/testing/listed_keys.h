#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "text/help_table.h"

namespace trimbench::testing {

// How a help text names a key: a letter in upper case, as it acts in either case; a digit or a
// sign as it is; the others by the name on the keyboard.
inline std::string key_label(std::string_view key) {
  if (key.size() == 2 && key[0] == '\0') {
    switch (static_cast<std::uint8_t>(key[1])) {
      case scan_code::left:
        return "Left";
      case scan_code::right:
        return "Right";
      case scan_code::up:
        return "Up";
      case scan_code::down:
        return "Down";
      case scan_code::page_up:
        return "PgUp";
      case scan_code::page_down:
        return "PgDn";
      default:
        return "scan code " + std::to_string(static_cast<std::uint8_t>(key[1]));
    }
  }
  if (key == " ") {
    return "space";
  }
  if (key == "\t") {
    return "Tab";
  }
  if (key == "\x1b") {
    return "Esc";
  }
  if (key == "\x03") {
    return "Ctrl+C";
  }
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
    return std::string(1, static_cast<char>(key[0] - 'a' + 'A'));
  }
  return std::string(key);
}

// The rows name exactly the keys: each key among the names of the rows, which list keys between
// spaces and commas with "or" between two that do the same, and no other; and every row names a
// key and what it does.
inline void expect_help_lists_exactly(std::span<const HelpRow> rows,
                                      const std::vector<std::string>& keys) {
  std::set<std::string, std::less<>> listed;
  for (const HelpRow& row : rows) {
    EXPECT_NE(row.name.find_first_not_of(" ,"), std::string_view::npos) << "a row names no key";
    EXPECT_FALSE(row.text.empty()) << row.name << " does nothing";
    std::string_view names = row.name;
    while (!names.empty()) {
      const std::size_t end = std::min(names.find_first_of(" ,"), names.size());
      if (end > 0 && names.substr(0, end) != "or") {
        listed.emplace(names.substr(0, end));
      }
      names.remove_prefix(std::min(end + 1, names.size()));
    }
  }
  std::set<std::string, std::less<>> labels;
  for (const std::string& key : keys) {
    labels.insert(key_label(key));
  }
  EXPECT_EQ(listed, labels);
}

}  // namespace trimbench::testing
