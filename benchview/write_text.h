#pragma once

#include <iosfwd>
#include <string>

namespace trimbench {

// Writes the text and flushes it; false, with the line that says so on errors, when it could
// not be written: "benchview: cannot write the WHAT: ERROR".
bool write_text(const std::string& text, const char* what, std::ostream& out, std::ostream& errors);

}  // namespace trimbench
