#pragma once

#include "text/failure.h"

namespace trimbench {

// Every failure of the record store: one line that names the store (never a password) and says
// what went wrong, ready to be shown as it is.
class RecordsError : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace trimbench
