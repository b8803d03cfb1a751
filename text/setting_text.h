#pragma once

#include <string>
#include <string_view>

namespace trimbench {

// A setting or path as it may appear in a one-line message: control characters, C0 and C1, and
// every byte that is not part of well-formed UTF-8 become \xNN, byte by byte, so what the user
// typed can neither break the line nor drive the terminal. Other UTF-8 passes as it is.
std::string printable(std::string_view text);

// A name that is plain ASCII by rights, such as a program's, as read from a file that anyone
// may have written: every byte but the printable ASCII ones becomes \xNN.
std::string plain_ascii(std::string_view text);

}  // namespace trimbench
