#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "bench/bench_state.h"
#include "ports/port_map.h"

namespace trimbench {

// Where the benches lie: the folder `name` in `base`, private to the user.
struct BenchPlace {
  std::string base;
  std::string name;

  std::string directory() const { return base + "/" + name; }
};

// $XDG_RUNTIME_DIR/trimbench, else /tmp/trimbench-UID. Throws std::runtime_error for an
// XDG_RUNTIME_DIR that is not an absolute path.
BenchPlace bench_place(const char* runtime_directory, uid_t user);

// Who opens a bench: a program, which has it to itself for its whole run, or a view, which
// looks on and turns what an operator turns.
enum class BenchUse { program, view };

// A board's bench in its file, mapped for as long as this lives. The folder is made with mode
// 0700 and the file with 0600; both must belong to the user and have exactly those modes, and
// neither is ever reached through a symbolic link.
class BenchFile {
 public:
  // Opens the board's bench, making it if there is none. A file of an older version, torn, of
  // the wrong size or holding values out of range is set back to a fresh bench, which notice()
  // then tells in one line. Throws std::runtime_error with one line naming the folder or file
  // when either fails the checks or cannot be made, when the disk is full, and, for a program,
  // when another program has the bench.
  static BenchFile open(Board board, const BenchPlace& place, BenchUse use,
                        std::string_view holder);
  ~BenchFile();
  BenchFile(BenchFile&& other) noexcept;
  BenchFile& operator=(BenchFile&& other) = delete;
  BenchFile(const BenchFile&) = delete;

  BenchState& state() { return *state_; }
  const BenchState& state() const { return *state_; }
  const std::optional<std::string>& notice() const { return notice_; }
  const std::string& path() const { return path_; }

  // False once the file has been removed, replaced, cut short or overwritten while mapped;
  // the mapping then holds a bench that no one else sees, and a view opens the bench again.
  bool still_shared() const;
  // The program that has the bench now, if one has.
  std::optional<std::string> holder() const;

 private:
  BenchFile(int file, BenchState* state, std::string path);

  int file_;
  BenchState* state_;
  std::string path_;
  bool holds_ = false;  // this is the program that has the bench
  std::optional<std::string> notice_;
};

}  // namespace trimbench
