#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench/shared_bench.h"
#include "ports/port_map.h"

namespace trimbench {

// Where the benches lie: the folder `name` in `base`, private to the user.
struct BenchPlace {
  std::string base;
  std::string name;

  std::string directory() const { return base + "/" + name; }
};

// $XDG_RUNTIME_DIR/trimbench, else /tmp/trimbench-UID. Throws a Failure for an
// XDG_RUNTIME_DIR that is not an absolute path.
BenchPlace bench_place(const char* runtime_directory, uid_t user);

// Which bench a file holds: a board's simulated bench, or a real board followed. A board alone
// names its simulated bench.
struct BenchName {
  Board board;
  BenchKind kind;

  BenchName(Board bench_board, BenchKind bench_kind = BenchKind::simulated)  // NOLINT: a board
      : board(bench_board), kind(bench_kind) {}
  // "m517.bench", "m517-real.bench"
  std::string file_name() const;
  // "the M-517 bench", "the real M-517 board"
  std::string text() const;
};

// What a header or a whole record holds that no bench of this version for the board holds, in
// a few words to follow the file's name ("was of an older version (1)", "held VR4-2 at 12000
// fine steps"), or nothing when it is a bench. Whatever the programs and the views write keeps a
// record whole, so only a hand or a fault can make one unfit.
std::optional<std::string> unfit_header(const BenchHeader& header, BenchName bench);
std::optional<std::string> unfit_record(const SharedBench& state, BenchName bench);

// How long opening waits for another process that is checking or replacing the bench file.
inline constexpr std::chrono::milliseconds bench_lock_wait{1500};

// The program that has a bench: its name as it gave it, in plain ASCII, and its process.
struct BenchHolder {
  std::string program;
  std::int32_t pid = 0;

  std::string text() const;  // "m517trim (process 42)"
  friend bool operator==(const BenchHolder&, const BenchHolder&) = default;
};

// Who opens a bench: a program, which has it to itself for its whole run; a view, which looks
// on and turns what an operator turns; or a look, which only reads it and writes nothing, not
// even a bench where there is none (it is shown fresh, as the first program will make it).
enum class BenchUse { program, view, look };

// How open() waits and makes room. A program waits for another process that checks or replaces
// the bench; a live view, which must go on drawing, tries once and again on its next check.
struct BenchOpening {
  std::chrono::milliseconds lock_wait = bench_lock_wait;
  // Room for the whole bench on the disk, as posix_fallocate gives it: an error number, or 0.
  int (*make_room)(int fd, off_t offset, off_t length) = ::posix_fallocate;
};

// A board's bench in its file, mapped for as long as this lives. The folder is made with mode
// 0700 and the file with 0600; both must belong to the user and have exactly those modes, and
// neither is ever reached through a symbolic link.
class BenchFile {
 public:
  // Opens the board's bench, making it if there is none. A file of an older version, torn, of
  // the wrong size or holding what no bench holds is set back to a fresh bench, which notice()
  // then tells in one line: in place when it has a bench's size, so that a full disk cannot keep
  // it broken. Throws a Failure with one line naming the folder or file when either
  // fails the checks or cannot be made, when the disk has no room (saying how much is needed
  // where), when another process keeps the file locked for longer than the wait, for a program
  // when another program has the bench, and when a file must be set back but a program has it
  // (naming that program) or it is only looked at.
  static BenchFile open(BenchName bench, const BenchPlace& place, BenchUse use,
                        std::string_view holder, const BenchOpening& opening = {});
  // The line that open() would refuse a program with because another program has the bench,
  // found by looking only: nothing is made, changed or locked. None where no one has it, and
  // where there is no bench yet or it fails the checks, which open() then tells.
  static std::optional<std::string> in_use_refusal(BenchName bench, const BenchPlace& place);
  ~BenchFile();
  BenchFile(BenchFile&& other) noexcept;
  BenchFile& operator=(BenchFile&& other) = delete;
  BenchFile(const BenchFile&) = delete;

  SharedBench& state() { return *state_; }
  const SharedBench& state() const { return *state_; }
  const std::optional<std::string>& notice() const { return notice_; }
  const std::string& path() const { return path_; }

  // Once the record is no longer the bench that others see, what became of it: the file was
  // cut short under the mapping, or holds what no bench holds (unfit_record). Asks nothing of
  // the kernel, so it may be asked on every frame.
  std::optional<std::string> record_fault() const;
  // Once the file is no longer the one at its name, what became of it: "was removed", "was
  // replaced", "was cut short", "was made longer". Asks the kernel.
  std::optional<std::string> file_fault() const;
  // The program that has the bench now, if one has.
  std::optional<BenchHolder> holder() const;

 private:
  BenchFile(int file, SharedBench* state, std::string path, BenchName bench);
  // Makes this the program that has the bench: its lock, and its name and process in the header.
  void claim(std::string_view holder, const std::string& what);

  int file_;
  SharedBench* state_;
  std::string path_;
  BenchName bench_;
  std::optional<std::string> notice_;
};

}  // namespace trimbench
