#pragma once

#include <stdexcept>
#include <string>

namespace trimbench {

// Every failure of the record store: one line that names the store (never a password) and says
// what went wrong, ready to be shown as it is.
class RecordsError : public std::runtime_error {
 public:
  explicit RecordsError(const std::string& line) : std::runtime_error(line) {}
};

}  // namespace trimbench
