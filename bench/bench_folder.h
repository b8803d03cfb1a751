#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "bench/bench_file.h"
#include "ports/descriptor.h"

namespace trimbench {

// The bench's folder and its files, opened where they are named, never through a symbolic
// link, and checked to be the user's with exactly the bench's modes.

inline constexpr mode_t directory_mode = 0700;
inline constexpr mode_t file_mode = 0600;

// What a folder or file of the bench must be: its kind, and the words that say it is of another;
// its mode; and whether its name may be free, for one to be made.
struct EntryKind {
  mode_t type;  // S_IFDIR or S_IFREG
  const char* not_of_kind;
  mode_t mode;
  bool may_be_absent;
};

inline constexpr EntryKind folder_kind{S_IFDIR, " is not a folder", directory_mode, false};
inline constexpr EntryKind file_kind{S_IFREG, " is not a regular file", file_mode, true};
inline constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
inline constexpr int file_flags = O_NONBLOCK | O_CLOEXEC;

// A folder or file of the bench opened at its name in the folder, never through a symbolic
// link, and checked to be of its kind, the user's and of its mode; or the line that refuses it.
// Neither where the name is free and the kind may be absent.
struct CheckedOpen {
  Descriptor descriptor;
  std::optional<std::string> refusal;
};

CheckedOpen open_checked(int folder, const std::string& name, int flags, const EntryKind& kind,
                         const std::string& what);

// The bench folder, made where there is none yet if asked; -1 where there is none and none is
// made.
int open_directory(const BenchPlace& place, bool make);

// The bench file at the name, a regular file of the user's with the bench's mode; -1 when the
// name is free, for a fresh bench to take. A look opens it to read only.
int open_bench_file(int directory, const std::string& name, const std::string& what, BenchUse use);

// Whether the file, now locked, is still the one at the name: until the lock, another process
// may have given the name to a fresh bench. Its status is read afresh.
bool still_named(int directory, const std::string& name, int fd, struct stat& status,
                 const std::string& what);

}  // namespace trimbench
