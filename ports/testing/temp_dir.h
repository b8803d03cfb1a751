#pragma once

#include <string>

namespace trimbench::testing {

// A fresh directory for one test, in $TMPDIR or else /tmp, removed with everything in it at the
// end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole text of a file; empty when there is none.
std::string file_text(const std::string& path);

}  // namespace trimbench::testing
