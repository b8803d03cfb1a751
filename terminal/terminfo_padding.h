#pragma once

#include <string>
#include <string_view>

namespace trimbench {

// A terminal capability without its padding ("$<2>", "$<5.5*/>"), for bytes that must go out
// where the terminal library cannot expand it, as from a signal handler. A "$<" that starts no
// padding stays as it is.
std::string without_padding(std::string_view capability);

}  // namespace trimbench
