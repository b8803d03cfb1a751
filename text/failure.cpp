/*
 * Puts the action before the generic category's message for an errno value.
 */
#include "text/failure.h"

#include <system_error>

namespace trimbench {

std::string failed_call(std::string_view doing, int error) {
  return std::string(doing) + ": " + std::generic_category().message(error);
}

}  // namespace trimbench
