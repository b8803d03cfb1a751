/*
 * Turns a row's columns into strings and whole numbers; NULL becomes an empty string, 0 or an
 * empty optional, depending on the method asked.
 */
#include "records/database.h"

#include <charconv>

#include "records/records_error.h"

namespace trimbench {

std::string SqlRow::string(int column) const {
  return std::string(text(column).value_or(std::string_view{}));
}

std::int64_t SqlRow::integer(int column) const {
  return optional_integer(column).value_or(0);
}

std::optional<std::int64_t> SqlRow::optional_integer(int column) const {
  const std::optional<std::string_view> found = text(column);
  if (!found) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(found->data(), found->data() + found->size(), value);
  // Both checks are needed: from_chars stops at the first character it cannot use, so "12x" would
  // give 12 without an error.
  if (error != std::errc() || end != found->data() + found->size()) {
    throw RecordsError("the records hold a text where a whole number belongs");
  }
  return value;
}

}  // namespace trimbench
