#pragma once

#include <string>

namespace trimbench::testing {

// What SQLite's PRAGMA integrity_check says of the file, a line a finding: "ok\n" when sound.
std::string integrity_of(const std::string& path);

}  // namespace trimbench::testing
