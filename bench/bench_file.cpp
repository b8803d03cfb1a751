#include "bench/bench_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "bench/board_model.h"
#include "bench/mapping_guard.h"
#include "ports/descriptor.h"
#include "ports/signals_held.h"
#include "text/failure.h"
#include "text/setting_text.h"
#include "text/write_all.h"

namespace trimbench {

namespace {

constexpr mode_t directory_mode = 0700;
constexpr mode_t file_mode = 0600;
// Byte 0 of the file is locked by the program that has the bench, byte 1 by whoever checks
// or replaces it, for that while only.
constexpr off_t program_byte = 0;
constexpr off_t check_byte = 1;
// Each try that finds the file replaced under it starts again; a file that keeps changing
// that often is refused rather than chased.
constexpr int most_tries = 8;

std::string error_text(int error) {
  return std::generic_category().message(error);
}

[[noreturn]] void refuse(const std::string& what) {
  throw Failure(what);
}

[[noreturn]] void refuse_error(const std::string& what, int error) {
  refuse(what + ": " + error_text(error));
}

// For the failure of the call just made: errno is taken before the message is built.
[[noreturn]] void refuse_failed(const char* doing, const std::string& what) {
  const int error = errno;
  refuse_error(doing + what, error);
}

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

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

// False with errno EAGAIN or EACCES when another open file holds the byte.
bool lock_byte(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

bool held_elsewhere(int error) {
  return error == EAGAIN || error == EACCES;
}

// Whoever checks or replaces the bench holds the byte for a moment only; one who holds it for
// longer than the wait is not a bench's user, and is not waited for.
void lock_within(int fd, off_t byte, std::chrono::milliseconds wait, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!lock_byte(fd, byte)) {
    if (!held_elsewhere(errno)) {
      refuse_failed("cannot lock ", what);
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      char waited[32];
      std::snprintf(waited, sizeof waited, "%g", static_cast<double>(wait.count()) / 1000);
      refuse(what + " is locked by another process, still after " + waited + " s");
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(5)));
  }
}

bool unlock_byte(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool byte_locked_elsewhere(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Who has a bench, as the header that program wrote tells the others: the name as far as its
// first zero, within the field, as any process may have written it.
BenchHolder holder_of(const BenchHeader& header) {
  std::string name;
  for (const char& c : header.holder_name) {
    const char letter = load(c);
    if (letter == '\0') {
      break;
    }
    name += letter;
  }
  return {plain_ascii(name), load(header.holder_pid)};
}

std::string in_use(Board board, const std::string& holder) {
  return "the " + std::string(traits_of(board).name) + " bench is in use by " + holder;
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

// Puts a fresh bench at the name, whole before anyone can open it: made under a name of its
// own, then linked in where there is no bench yet, or renamed over the one it replaces.
void put_fresh_bench(int directory, const std::string& name, const std::string& path, Board board,
                     bool replace) {
  const std::string draft = name + ".new-" + std::to_string(::getpid());
  ::unlinkat(directory, draft.c_str(), 0);
  const Descriptor file(::openat(directory, draft.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode));
  if (file.get() < 0) {
    refuse_failed("cannot make bench file ", printable(path));
  }
  const auto fail = [&](const std::string& what, int error) {
    ::unlinkat(directory, draft.c_str(), 0);
    refuse_error(what + " bench file " + printable(path), error);
  };
  if (::fchmod(file.get(), file_mode) != 0) {
    fail("cannot set the mode of", errno);
  }
  auto fresh = std::make_unique<SharedBench>();
  make_fresh_bench(*fresh, board);
  {
    // A file size limit answers with SIGXFSZ as well as the error; the error is what is told.
    const SignalsHeld held;
    // Room for all of it now, so that a full disk shows here and not later as a fault.
    if (const int error = ::posix_fallocate(file.get(), 0, sizeof(SharedBench)); error != 0) {
      fail("no room for", error);
    }
    // From its start: the room made for it leaves the file's offset where it was.
    if (const int error =
            write_all(file.get(), {reinterpret_cast<const char*>(fresh.get()), sizeof *fresh});
        error != 0) {
      fail("cannot write", error);
    }
  }
  if (replace) {
    if (::renameat(directory, draft.c_str(), directory, name.c_str()) != 0) {
      fail("cannot replace", errno);
    }
    return;
  }
  // Another process that made one first has won; its bench is as good.
  if (::linkat(directory, draft.c_str(), directory, name.c_str(), 0) != 0 && errno != EEXIST) {
    fail("cannot make", errno);
  }
  ::unlinkat(directory, draft.c_str(), 0);
}

std::string newer_version_refusal(const std::string& path, std::uint32_t version) {
  return "bench file " + printable(path) + " is of a newer version (" + std::to_string(version) +
         ") than this program's (" + std::to_string(bench_version) + ")";
}

// Why a file that is no bench of this version must be set back, or nothing when it may be one.
// A newer version is refused and kept, whatever its size, for the program that made it.
std::optional<std::string> unfit_file(int fd, off_t size, Board board, const std::string& path) {
  BenchHeader header{};
  const bool has_header =
      size >= static_cast<off_t>(sizeof header) &&
      ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  if (has_header && header.magic == bench_magic && header.version > bench_version) {
    refuse(newer_version_refusal(path, header.version));
  }
  if (has_header && header.magic == bench_magic && header.version < bench_version) {
    return "was of an older version (" + std::to_string(header.version) + ")";
  }
  if (size != static_cast<off_t>(sizeof(SharedBench))) {
    return "was of the wrong size (" + std::to_string(size) + " bytes, not " +
           std::to_string(sizeof(SharedBench)) + ")";
  }
  if (!has_header) {
    return std::string("was torn");
  }
  return unfit_header(header, board);
}

// The header as it stands in a mapping that another process may be writing.
BenchHeader shared_header(const SharedBench& state) {
  BenchHeader header{};
  for (std::size_t i = 0; i < header.magic.size(); ++i) {
    header.magic[i] = load(state.header.magic[i]);
  }
  header.version = load(state.header.version);
  header.size = load(state.header.size);
  header.board = load(state.header.board);
  return header;
}

std::string trimmer_text(int channel, std::size_t trimmer) {
  return trimmer_name(channel, static_cast<Trimmer>(trimmer));
}

}  // namespace

std::optional<std::string> unfit_header(const BenchHeader& header, Board board) {
  if (header.magic != bench_magic) {
    return std::string("was not a bench");
  }
  if (header.version != bench_version) {
    return std::string(header.version > bench_version ? "was of a newer version ("
                                                      : "was of an older version (") +
           std::to_string(header.version) + ")";
  }
  if (header.size != sizeof(SharedBench)) {
    return "was torn (its header gives " + std::to_string(header.size) + " bytes)";
  }
  if (header.board != board) {
    const auto byte = static_cast<unsigned>(header.board);
    return header.board == Board::m517 || header.board == Board::m539
               ? "was the " + std::string(traits_of(header.board).name) + "'s bench"
               : "held board byte " + std::to_string(byte) + ", of no board";
  }
  return std::nullopt;
}

std::optional<std::string> unfit_record(const SharedBench& state, Board board) {
  if (auto unfit = unfit_header(shared_header(state), board)) {
    return unfit;
  }
  const unsigned reference = load(state.reference_volts);
  if (reference != reference_low_volts && reference != reference_high_volts) {
    return "held a reference of " + std::to_string(reference) + " V";
  }
  for (int n = 0; n < most_channels; ++n) {
    const BenchChannel& channel = state.channels[static_cast<std::size_t>(n)];
    const std::string name = "channel " + std::to_string(n) + "'s ";
    if (const unsigned code = load(channel.code); code > 4095) {
      return "held " + name + "code " + std::to_string(code);
    }
    if (const auto jumper = static_cast<unsigned>(load(channel.jumper)); jumper >= jumper_count) {
      return "held " + name + "jumper at " + std::to_string(jumper);
    }
    for (std::size_t t = 0; t < trimmers_per_channel; ++t) {
      const std::int32_t position = load(channel.trimmer_positions[t]);
      if (position < -trimmer_travel || position > trimmer_travel) {
        return "held " + trimmer_text(n, t) + " at " + std::to_string(position) + " fine steps";
      }
      const float error = load(channel.component_errors[t]);
      if (!std::isfinite(error) || std::abs(error) > largest_component_error) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(error));
        return "held " + trimmer_text(n, t) + "'s component error at " + text;
      }
    }
  }
  return std::nullopt;
}

namespace {

SharedBench* map_bench(int fd, const std::string& path) {
  void* mapping = ::mmap(nullptr, sizeof(SharedBench), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    refuse_failed("cannot map bench file ", printable(path));
  }
  mapping_guard::watch(mapping, sizeof(SharedBench));
  return static_cast<SharedBench*>(mapping);
}

void unmap_bench(SharedBench* state) {
  mapping_guard::forget(state);
  ::munmap(state, sizeof(SharedBench));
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

// Whether the file, now locked, is still the one at the name: until the lock, another process
// may have given the name to a fresh bench. Its status is read afresh.
bool still_named(int directory, const std::string& name, int fd, struct stat& status,
                 const std::string& what) {
  struct stat named {};
  if (::fstat(fd, &status) != 0) {
    refuse_failed("cannot read ", what);
  }
  return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_ino == status.st_ino && named.st_dev == status.st_dev;
}

// The bench of the file mapped, or what makes the file or its record unfit for one.
struct FitBench {
  SharedBench* state = nullptr;
  std::optional<std::string> unfit;
};

FitBench map_fit_bench(int fd, off_t size, Board board, const std::string& path) {
  if (std::optional<std::string> unfit = unfit_file(fd, size, board, path)) {
    return {nullptr, std::move(unfit)};
  }
  SharedBench* state = map_bench(fd, path);
  if (std::optional<std::string> unfit = unfit_record(*state, board)) {
    unmap_bench(state);
    return {nullptr, std::move(unfit)};
  }
  return {state, std::nullopt};
}

}  // namespace

BenchPlace bench_place(const char* runtime_directory, uid_t user) {
  if (runtime_directory == nullptr || *runtime_directory == '\0') {
    return {"/tmp", "trimbench-" + std::to_string(user)};
  }
  if (*runtime_directory != '/') {
    refuse("XDG_RUNTIME_DIR=" + printable(runtime_directory) + ": not an absolute path");
  }
  return {runtime_directory, "trimbench"};
}

BenchFile::BenchFile(int file, SharedBench* state, std::string path, Board board)
    : file_(file), state_(state), path_(std::move(path)), board_(board) {}

BenchFile::BenchFile(BenchFile&& other) noexcept
    : file_(std::exchange(other.file_, -1)),
      state_(std::exchange(other.state_, nullptr)),
      path_(std::move(other.path_)),
      board_(other.board_),
      notice_(std::move(other.notice_)) {}

BenchFile::~BenchFile() {
  if (state_ != nullptr) {
    unmap_bench(state_);
  }
  if (file_ >= 0) {
    ::close(file_);
  }
}

BenchFile BenchFile::open(Board board, const BenchPlace& place, BenchUse use,
                          std::string_view holder, std::chrono::milliseconds lock_wait) {
  const Descriptor directory(open_directory(place));
  const std::string name = bench_file_name(board);
  const std::string path = place.directory() + "/" + name;
  const std::string what = "bench file " + printable(path);
  std::optional<std::string> notice;

  for (int tries = 0; tries < most_tries; ++tries) {
    Descriptor file(open_bench_file(directory.get(), name, what));
    if (file.get() < 0) {
      put_fresh_bench(directory.get(), name, path, board, false);
      continue;
    }
    lock_within(file.get(), check_byte, lock_wait, what);
    struct stat status {};
    if (!still_named(directory.get(), name, file.get(), status, what)) {
      continue;
    }
    const FitBench fit = map_fit_bench(file.get(), status.st_size, board, path);
    if (fit.unfit) {
      put_fresh_bench(directory.get(), name, path, board, true);
      notice = what + " " + *fit.unfit + "; set back to a fresh " +
               std::string(traits_of(board).name) + " bench";
      continue;
    }
    BenchFile bench(file.release(), fit.state, path, board);
    bench.notice_ = std::move(notice);
    if (use == BenchUse::program) {
      bench.claim(holder, what);
    }
    if (!unlock_byte(bench.file_, check_byte)) {
      refuse_failed("cannot unlock ", what);
    }
    return bench;
  }
  refuse(what + " keeps changing under this program");
}

void BenchFile::claim(std::string_view holder, const std::string& what) {
  if (!lock_byte(file_, program_byte)) {
    if (!held_elsewhere(errno)) {
      refuse_failed("cannot lock ", what);
    }
    const std::optional<BenchHolder> other = this->holder();
    refuse(in_use(board_, other ? other->text() : "another program"));
  }
  BenchHeader& header = state_->header;
  std::array<char, 16> holder_name{};
  std::copy_n(holder.begin(), std::min(holder.size(), holder_name.size() - 1), holder_name.begin());
  for (std::size_t i = 0; i < holder_name.size(); ++i) {
    store(header.holder_name[i], holder_name[i]);
  }
  store(header.holder_pid, static_cast<std::int32_t>(::getpid()));
  note_change(*state_);
}

std::optional<std::string> BenchFile::record_fault() const {
  if (mapping_guard::lost(state_)) {
    return std::string("was cut short");
  }
  return unfit_record(*state_, board_);
}

std::optional<std::string> BenchFile::file_fault() const {
  struct stat mapped {};
  struct stat named {};
  if (::fstat(file_, &mapped) != 0 || mapped.st_size < static_cast<off_t>(sizeof(SharedBench))) {
    return std::string("was cut short");
  }
  if (mapped.st_size > static_cast<off_t>(sizeof(SharedBench))) {
    return std::string("was made longer");
  }
  // By identity, not by the count of links: a file with another name too is removed all the same.
  if (::lstat(path_.c_str(), &named) != 0) {
    return std::string(errno == ENOENT ? "was removed" : "cannot be reached");
  }
  if (named.st_dev != mapped.st_dev || named.st_ino != mapped.st_ino) {
    return std::string("was replaced");
  }
  return std::nullopt;
}

std::string BenchHolder::text() const {
  return program + " (process " + std::to_string(pid) + ")";
}

std::optional<BenchHolder> BenchFile::holder() const {
  if (!byte_locked_elsewhere(file_, program_byte)) {
    return std::nullopt;
  }
  return holder_of(state_->header);
}

std::optional<std::string> BenchFile::in_use_refusal(Board board, const BenchPlace& place) {
  struct stat status {};
  const auto passes = [&status](int fd, mode_t mode) {
    return fd >= 0 && ::fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
           (status.st_mode & 07777) == mode;
  };
  const Descriptor base(::open(place.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const Descriptor directory(base.get() < 0
                                 ? -1
                                 : ::openat(base.get(), place.name.c_str(),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!passes(directory.get(), directory_mode)) {
    return std::nullopt;
  }
  const std::string name = bench_file_name(board);
  const Descriptor file(
      ::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  BenchHeader header{};
  if (!passes(file.get(), file_mode) || !S_ISREG(status.st_mode) ||
      !byte_locked_elsewhere(file.get(), program_byte) ||
      ::pread(file.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      unfit_header(header, board)) {
    return std::nullopt;
  }
  return in_use(board, holder_of(header).text());
}

}  // namespace trimbench
