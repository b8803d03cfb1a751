#include "bench/bench_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bench/board_model.h"
#include "bench/mapping_guard.h"
#include "bench_folder.h"
#include "bench_locks.h"
#include "bench_refusal.h"
#include "holder_claims.h"
#include "ports/descriptor.h"
#include "ports/signals_held.h"
#include "record_checks.h"
#include "text/setting_text.h"
#include "text/write_all.h"

namespace trimbench {

namespace {

// Each try that finds the file replaced under it starts again; a file that keeps changing
// that often is refused rather than chased.
constexpr int most_tries = 8;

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
  note_holder(*state_, holder);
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

std::optional<BenchHolder> BenchFile::holder() const {
  if (!byte_locked_elsewhere(file_, program_byte)) {
    return std::nullopt;
  }
  return holder_of(state_->header);
}

std::optional<std::string> BenchFile::in_use_refusal(Board board, const BenchPlace& place) {
  const Descriptor base(::open(place.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base.valid()) {
    return std::nullopt;
  }
  const CheckedOpen directory =
      open_checked(base.get(), place.name, folder_flags, folder_kind, place.directory());
  if (!directory.descriptor.valid() || directory.refusal) {
    return std::nullopt;
  }
  const std::string name = bench_file_name(board);
  const CheckedOpen file =
      open_checked(directory.descriptor.get(), name, O_RDONLY | file_flags, file_kind, name);
  BenchHeader header{};
  if (!file.descriptor.valid() || file.refusal ||
      !byte_locked_elsewhere(file.descriptor.get(), program_byte) ||
      ::pread(file.descriptor.get(), &header, sizeof header, 0) !=
          static_cast<ssize_t>(sizeof header) ||
      unfit_header(header, board)) {
    return std::nullopt;
  }
  return in_use(board, holder_of(header).text());
}

}  // namespace trimbench
