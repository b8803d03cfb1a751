/*
 * Finds the folder where a user's bench files live, opens or makes it, and opens the files inside
 * it. Folders and files alike go through open_checked, which opens first and then judges the open
 * descriptor, so the entry examined is the very one handed on. That function reports a refusal in
 * its result, while open_or_refuse turns it into a throw for the callers here. A caller gets the
 * folder from open_directory first, then passes that descriptor to open_bench_file and
 * still_named, which look names up relative to it.
 */
#include "bench_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "bench/board_model.h"
#include "bench_refusal.h"
#include "ports/descriptor.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

// The mask drops the file type bits and leaves at most four octal digits, so the text fits the
// buffer: 040755 gives "0755".
std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What keeps an open folder or file from being the bench's: it must be of its kind, the user's,
// and of exactly the kind's mode.
std::optional<std::string> unfit_entry(const struct stat& status, const EntryKind& kind,
                                       const std::string& what) {
  if ((status.st_mode & S_IFMT) != kind.type) {
    return what + kind.not_of_kind;
  }
  if (status.st_uid != geteuid()) {
    return what + " belongs to user " + std::to_string(status.st_uid) + ", not to user " +
           std::to_string(geteuid());
  }
  // Equality also covers the set-id and sticky bits: where 0700 is wanted, 0755, 0600 and 01700
  // are all refused.
  if ((status.st_mode & 07777) != kind.mode) {
    return what + " has mode " + mode_text(status.st_mode) + ", not " + mode_text(kind.mode);
  }
  return std::nullopt;
}

// The descriptor, or -1 where the name is free; a refusal is thrown.
int open_or_refuse(int folder, const std::string& name, int flags, const EntryKind& kind,
                   const std::string& what) {
  CheckedOpen opened = open_checked(folder, name, flags, kind, what);
  if (opened.refusal) {
    refuse(*opened.refusal);
  }
  // Ownership passes to the caller, who must close the descriptor.
  return opened.descriptor.release();
}

}  // namespace

// The shared /tmp needs the user number in the name to keep users apart: user 1000 gets
// "trimbench-1000" there, but plain "trimbench" in a runtime folder.
BenchPlace bench_place(const char* runtime_directory, uid_t user) {
  if (runtime_directory == nullptr || *runtime_directory == '\0') {
    return {"/tmp", "trimbench-" + std::to_string(user)};
  }
  if (*runtime_directory != '/') {
    refuse("XDG_RUNTIME_DIR=" + printable(runtime_directory) + ": not an absolute path");
  }
  return {runtime_directory, "trimbench"};
}

CheckedOpen open_checked(int folder, const std::string& name, int flags, const EntryKind& kind,
                         const std::string& what) {
  CheckedOpen opened{Descriptor(::openat(folder, name.c_str(), flags | O_NOFOLLOW)), std::nullopt};
  if (!opened.descriptor.valid()) {
    // Saved at once, because the fstatat below can overwrite errno.
    const int error = errno;
    if (error == ENOENT && kind.may_be_absent) {
      return opened;
    }
    // The open has already failed; this second look by name only picks a clearer wording, and if
    // it fails too, the saved error is reported.
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(named.st_mode)) {
        opened.refusal = what + " is a symbolic link";
        return opened;
      }
      if ((named.st_mode & S_IFMT) != kind.type) {
        opened.refusal = what + kind.not_of_kind;
        return opened;
      }
    }
    opened.refusal = failed_call("cannot open " + what, error);
    return opened;
  }
  struct stat status {};
  if (::fstat(opened.descriptor.get(), &status) != 0) {
    opened.refusal = failed_call("cannot read " + what, errno);
    return opened;
  }
  opened.refusal = unfit_entry(status, kind, what);
  return opened;
}

int open_directory(const BenchPlace& place, bool make) {
  const std::string what = "bench folder " + printable(place.directory());
  const Descriptor base(::open(place.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) {
    refuse_failed("cannot reach ", what);
  }
  if (!make) {
    const EntryKind may_be_absent{S_IFDIR, folder_kind.not_of_kind, directory_mode, true};
    return open_or_refuse(base.get(), place.name, folder_flags, may_be_absent, what);
  }
  // EEXIST is no failure: a folder already there keeps its mode and must pass the same checks as a
  // new one.
  const bool made = ::mkdirat(base.get(), place.name.c_str(), directory_mode) == 0;
  if (!made && errno != EEXIST) {
    refuse_failed("cannot make ", what);
  }
  // The mode it was made with is what the umask left of it, which may not even let it be opened.
  // In the runtime folder or the sticky /tmp only its owner can replace the name just made, and
  // the folder opened is checked below all the same.
  if (made && ::fchmodat(base.get(), place.name.c_str(), directory_mode, 0) != 0) {
    refuse_failed("cannot set the mode of ", what);
  }
  return open_or_refuse(base.get(), place.name, folder_flags, folder_kind, what);
}

std::string BenchName::file_name() const {
  return std::string(traits_of(board).key) + (kind == BenchKind::real_board ? "-real" : "") +
         ".bench";
}

std::string BenchName::text() const {
  const std::string name(traits_of(board).name);
  return kind == BenchKind::real_board ? "the real " + name + " board" : "the " + name + " bench";
}

int open_bench_file(int directory, const std::string& name, const std::string& what, BenchUse use) {
  const int access = use == BenchUse::look ? O_RDONLY : O_RDWR;
  return open_or_refuse(directory, name, access | file_flags, file_kind, what);
}

bool still_named(int directory, const std::string& name, int fd, struct stat& status,
                 const std::string& what) {
  struct stat named {};
  if (::fstat(fd, &status) != 0) {
    refuse_failed("cannot read ", what);
  }
  // Inode numbers are unique only within one file system, so the device must match too. A name
  // that is gone or now a symbolic link gives false, with status still filled from fd.
  return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_ino == status.st_ino && named.st_dev == status.st_dev;
}

}  // namespace trimbench
