#pragma once

#include "text/failure.h"

namespace trimbench {

// Whatever keeps a meter from giving a reading, or an address from naming one: one line that
// names the meter and says what went wrong.
class MeterError : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace trimbench
