/*
 * Turns the text of a pace setting into a checked number or refuses it.
 */
#include "launch/pace_setting.h"

#include <charconv>
#include <cstring>
#include <string>

#include "text/failure.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

constexpr double fastest = 0;
constexpr double slowest = 100;

}  // namespace

double read_pace_setting(const char* setting) {
  if (setting == nullptr) {
    return 1;
  }
  const char* end = setting + std::strlen(setting);
  double pace = -1;
  const auto [stop, error] = std::from_chars(setting, end, pace);
  // The range test is negated as a whole so that nan, which from_chars parses and which fails
  // every comparison, is refused too.
  if (error != std::errc{} || stop != end || !(pace >= fastest && pace <= slowest)) {
    throw StartRefusal("TRIMBENCH_PACE=" + printable(setting) +
                       ": expected a number from 0 to 100");
  }
  return pace;
}

}  // namespace trimbench
