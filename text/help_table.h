#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace trimbench {

// A row of a table in a --help text: what it names (a key, an option, a setting) and what that
// does, in one line of source however long; the table wraps it.
struct HelpRow {
  std::string_view name;
  std::string_view text;
};

// The rows as every program's --help prints them: each name two columns in, its text from a
// column two past the widest name, wrapped to stay within 79 columns. A name wider than the
// widest that still leaves the text 40 columns has its text start on the line below.
std::string help_table(std::span<const HelpRow> rows);

// A paragraph of a --help text, written in one line of source, wrapped as the tables are.
std::string help_paragraph(std::string_view text);

// The rows of several tables as one, in their order.
template <std::size_t... counts>
constexpr std::array<HelpRow, (counts + ...)> joined(const std::array<HelpRow, counts>&... parts) {
  std::array<HelpRow, (counts + ...)> rows{};
  std::size_t next = 0;
  ((std::copy(parts.begin(), parts.end(), rows.begin() + static_cast<std::ptrdiff_t>(next)),
    next += parts.size()),
   ...);
  return rows;
}

}  // namespace trimbench
