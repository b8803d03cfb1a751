#include "bench_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "bench/board_model.h"
#include "bench_refusal.h"
#include "ports/descriptor.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

// The owner and the mode of a folder or file of the bench, which must be exactly these.
void check_owner_and_mode(const struct stat& status, mode_t mode, const std::string& what) {
  if (status.st_uid != geteuid()) {
    refuse(what + " belongs to user " + std::to_string(status.st_uid) + ", not to user " +
           std::to_string(geteuid()));
  }
  if ((status.st_mode & 07777) != mode) {
    refuse(what + " has mode " + mode_text(status.st_mode) + ", not " + mode_text(mode));
  }
}

BenchPlace bench_place(const char* runtime_directory, uid_t user) {
  if (runtime_directory == nullptr || *runtime_directory == '\0') {
    return {"/tmp", "trimbench-" + std::to_string(user)};
  }
  if (*runtime_directory != '/') {
    refuse("XDG_RUNTIME_DIR=" + printable(runtime_directory) + ": not an absolute path");
  }
  return {runtime_directory, "trimbench"};
}

int open_directory(const BenchPlace& place) {
  const std::string what = "bench folder " + printable(place.directory());
  const Descriptor base(::open(place.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) {
    refuse_failed("cannot reach ", what);
  }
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
  Descriptor directory(
      ::openat(base.get(), place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0) {
    const int error = errno;
    struct stat status {};
    if (::fstatat(base.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(status.st_mode)) {
        refuse(what + " is a symbolic link");
      }
      if (!S_ISDIR(status.st_mode)) {
        refuse(what + " is not a folder");
      }
    }
    refuse_error("cannot open " + what, error);
  }
  struct stat status {};
  if (::fstat(directory.get(), &status) != 0) {
    refuse_failed("cannot read ", what);
  }
  check_owner_and_mode(status, directory_mode, what);
  return directory.release();
}

std::string bench_file_name(Board board) {
  return std::string(traits_of(board).key) + ".bench";
}

// The bench file at the name, a regular file of the user's with the bench's mode; -1 when the
// name is free, for a fresh bench to take.
int open_bench_file(int directory, const std::string& name, const std::string& what) {
  Descriptor file(::openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return -1;
    }
    struct stat named {};
    if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(named.st_mode)) {
        refuse(what + " is a symbolic link");
      }
      if (!S_ISREG(named.st_mode)) {
        refuse(what + " is not a regular file");
      }
    }
    refuse_error("cannot open " + what, error);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    refuse_failed("cannot read ", what);
  }
  if (!S_ISREG(status.st_mode)) {
    refuse(what + " is not a regular file");
  }
  check_owner_and_mode(status, file_mode, what);
  return file.release();
}

bool still_named(int directory, const std::string& name, int fd, struct stat& status,
                 const std::string& what) {
  struct stat named {};
  if (::fstat(fd, &status) != 0) {
    refuse_failed("cannot read ", what);
  }
  return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_ino == status.st_ino && named.st_dev == status.st_dev;
}

}  // namespace trimbench
