/*
 * Makes a uniquely named directory for a test, removes it on destruction, and reads files back
 * whole.
 */
#include "ports/testing/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace trimbench::testing {

TempDir::TempDir() {
  const char* root = std::getenv("TMPDIR");
  std::string name = root != nullptr && *root != '\0' ? root : "/tmp";
  name += "/trimbench-test-XXXXXX";
  // mkdtemp replaces the X's in place, so name holds the real path only after this call.
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = name;
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace trimbench::testing
