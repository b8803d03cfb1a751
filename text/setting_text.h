#pragma once

#include <string>
#include <string_view>

namespace trimbench {

// A setting or path as it may appear in a one-line message: control characters become \xNN,
// so what the user typed can neither break the line nor drive the terminal.
std::string printable(std::string_view text);

}  // namespace trimbench
