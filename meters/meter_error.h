#pragma once

#include <stdexcept>

namespace trimbench {

// Whatever keeps a meter from giving a reading, or an address from naming one: one line that
// names the meter and says what went wrong.
struct MeterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace trimbench
