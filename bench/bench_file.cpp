#include "bench/bench_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bench/board_model.h"
#include "bench/board_record.h"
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

// A fresh bench for the board, of its kind, made now.
std::unique_ptr<SharedBench> fresh_bench(BenchName bench) {
  auto fresh = std::make_unique<SharedBench>();
  make_fresh_bench(*fresh, bench.board, bench.kind);
  fresh->header.made_at = wall_clock_milliseconds();
  return fresh;
}

// The line that tells a disk without the room for a bench: how much more it needs, and how much
// the folder's file system has, as far as it says.
std::string no_room(const std::string& path, int directory, off_t needed, int error) {
  std::string line = failed_call("no room for bench file " + printable(path), error);
  if (error != ENOSPC && error != EDQUOT) {
    return line;
  }
  line += "; it needs " + std::to_string(needed) + " bytes more";
  struct statvfs room {};
  if (::fstatvfs(directory, &room) == 0) {
    const auto free_bytes = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
    line += ", and " + printable(path.substr(0, path.rfind('/'))) + " has " +
            std::to_string(free_bytes) + " free";
  }
  return line;
}

// Writes a fresh bench over the file from its first byte, with room for all of it first, so that
// a full disk shows here and not later as a fault. The room needed is what the file does not
// hold yet: all of it for a new file, only its holes for one of a bench's size.
void write_fresh_bench(int fd, BenchName bench, const BenchOpening& opening, int directory,
                       const std::string& path) {
  const std::unique_ptr<SharedBench> fresh = fresh_bench(bench);
  // A file size limit answers with SIGXFSZ as well as the error; the error is what is told.
  const SignalsHeld held;
  if (const int error = opening.make_room(fd, 0, sizeof(SharedBench)); error != 0) {
    constexpr off_t block = 512;
    struct stat status {};
    const off_t holds = ::fstat(fd, &status) == 0 ? status.st_blocks * block : 0;
    const auto size = static_cast<off_t>(sizeof(SharedBench));
    refuse(no_room(path, directory, std::max<off_t>(0, size - holds), error));
  }
  // From its start: the file was opened for this and has been read only by pread, and the room
  // made for it leaves the offset where it was.
  if (const int error = write_all(fd, {reinterpret_cast<const char*>(fresh.get()), sizeof *fresh});
      error != 0) {
    refuse_error("cannot write bench file " + printable(path), error);
  }
}

// A file under a name of its own while it is made, removed again unless it has been put in
// place.
class Draft {
 public:
  Draft(int directory, std::string name) : directory_(directory), name_(std::move(name)) {}
  ~Draft() { ::unlinkat(directory_, name_.c_str(), 0); }
  Draft(const Draft&) = delete;
  Draft& operator=(const Draft&) = delete;
  const char* name() const { return name_.c_str(); }

 private:
  int directory_;
  std::string name_;
};

// Puts a fresh bench at the name, whole before anyone can open it: made under a name of its
// own, then linked in where there is no bench yet, or renamed over the one it replaces.
void put_fresh_bench(int directory, const std::string& name, const std::string& path,
                     BenchName bench, bool replace, const BenchOpening& opening) {
  const Draft draft(directory, name + ".new-" + std::to_string(::getpid()));
  ::unlinkat(directory, draft.name(), 0);
  const Descriptor file(::openat(directory, draft.name(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode));
  if (file.get() < 0) {
    refuse_failed("cannot make bench file ", printable(path));
  }
  if (::fchmod(file.get(), file_mode) != 0) {
    refuse_failed("cannot set the mode of bench file ", printable(path));
  }
  write_fresh_bench(file.get(), bench, opening, directory, path);
  if (replace) {
    if (::renameat(directory, draft.name(), directory, name.c_str()) != 0) {
      refuse_failed("cannot replace bench file ", printable(path));
    }
    return;
  }
  // Another process that made one first has won; its bench is as good.
  if (::linkat(directory, draft.name(), directory, name.c_str(), 0) != 0 && errno != EEXIST) {
    refuse_failed("cannot make bench file ", printable(path));
  }
}

// Sets back the unfit file that the check byte is held on: in place when it has a bench's size,
// so that it needs no room beside it, else by a fresh file put in its place.
void set_back(int directory, const std::string& name, const std::string& path, BenchName bench,
              int fd, off_t size, const BenchOpening& opening) {
  if (size == static_cast<off_t>(sizeof(SharedBench))) {
    write_fresh_bench(fd, bench, opening, directory, path);
  } else {
    put_fresh_bench(directory, name, path, bench, true, opening);
  }
}

// A look maps it to read only, so that nothing it does can write the bench.
SharedBench* map_bench(int fd, const std::string& path, BenchUse use) {
  const int access = use == BenchUse::look ? PROT_READ : PROT_READ | PROT_WRITE;
  void* mapping = ::mmap(nullptr, sizeof(SharedBench), access, MAP_SHARED, fd, 0);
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

FitBench map_fit_bench(int fd, off_t size, BenchName bench, const std::string& path, BenchUse use) {
  if (std::optional<std::string> unfit = unfit_file(fd, size, bench, path)) {
    return {nullptr, std::move(unfit)};
  }
  SharedBench* state = map_bench(fd, path, use);
  if (std::optional<std::string> unfit = unfit_record(*state, bench)) {
    unmap_bench(state);
    return {nullptr, std::move(unfit)};
  }
  return {state, std::nullopt};
}

// A bench where there is none and none is made: fresh, in memory of its own, as the first
// program will find it.
SharedBench* fresh_in_memory(BenchName bench, const std::string& path) {
  void* mapping = ::mmap(nullptr, sizeof(SharedBench), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    refuse_failed("cannot make a fresh bench in memory for bench file ", printable(path));
  }
  std::memcpy(mapping, fresh_bench(bench).get(), sizeof(SharedBench));
  return static_cast<SharedBench*>(mapping);
}

// The program that has the file, as its header names it where the header is a bench's, of any
// version.
std::string holder_text_of(int fd) {
  BenchHeader header{};
  if (::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
      header.magic == bench_magic) {
    return holder_of(header).text();
  }
  return "another process";
}

}  // namespace

BenchFile::BenchFile(int file, SharedBench* state, std::string path, BenchName bench)
    : file_(file), state_(state), path_(std::move(path)), bench_(bench) {}

BenchFile::BenchFile(BenchFile&& other) noexcept
    : file_(std::exchange(other.file_, -1)),
      state_(std::exchange(other.state_, nullptr)),
      path_(std::move(other.path_)),
      bench_(other.bench_),
      notice_(std::move(other.notice_)) {}

BenchFile::~BenchFile() {
  if (state_ != nullptr) {
    unmap_bench(state_);
  }
  if (file_ >= 0) {
    ::close(file_);
  }
}

BenchFile BenchFile::open(BenchName bench, const BenchPlace& place, BenchUse use,
                          std::string_view holder, const BenchOpening& opening) {
  const bool look = use == BenchUse::look;
  const Descriptor directory(open_directory(place, !look));
  const std::string name = bench.file_name();
  const std::string path = place.directory() + "/" + name;
  const std::string what = "bench file " + printable(path);
  if (!directory.valid()) {
    return BenchFile(-1, fresh_in_memory(bench, path), path, bench);
  }
  std::optional<std::string> notice;

  for (int tries = 0; tries < most_tries; ++tries) {
    Descriptor file(open_bench_file(directory.get(), name, what, use));
    if (!file.valid()) {
      if (look) {
        return BenchFile(-1, fresh_in_memory(bench, path), path, bench);
      }
      put_fresh_bench(directory.get(), name, path, bench, false, opening);
      continue;
    }
    lock_within(file.get(), check_byte, look ? F_RDLCK : F_WRLCK, opening.lock_wait, what);
    struct stat status {};
    if (!still_named(directory.get(), name, file.get(), status, what)) {
      continue;
    }
    const FitBench fit = map_fit_bench(file.get(), status.st_size, bench, path, use);
    if (fit.unfit) {
      // The program that has it goes on with it: set back, it would go on alone, with a file
      // that no one else sees, and a second program could start beside it.
      const std::string found = what + " " + *fit.unfit;
      if (byte_locked_elsewhere(file.get(), program_byte)) {
        refuse(found + "; not set back while " + holder_text_of(file.get()) + " has the bench");
      }
      if (look) {
        refuse(found + "; not set back by a look, which writes nothing");
      }
      set_back(directory.get(), name, path, bench, file.get(), status.st_size, opening);
      const std::string board_name(traits_of(bench.board).name);
      notice = found + "; set back to a fresh " +
               (bench.kind == BenchKind::real_board ? "file of the real " + board_name + " board"
                                                    : board_name + " bench");
      continue;
    }
    BenchFile opened(file.release(), fit.state, path, bench);
    opened.notice_ = std::move(notice);
    if (use == BenchUse::program) {
      opened.claim(holder, what);
    }
    if (!unlock_byte(opened.file_, check_byte)) {
      refuse_failed("cannot unlock ", what);
    }
    return opened;
  }
  refuse(what + " keeps changing under this program");
}

void BenchFile::claim(std::string_view holder, const std::string& what) {
  if (!lock_byte(file_, program_byte)) {
    if (!held_elsewhere(errno)) {
      refuse_failed("cannot lock ", what);
    }
    const std::optional<BenchHolder> other = this->holder();
    refuse(in_use(bench_, other ? other->text() : "another program"));
  }
  note_holder(*state_, holder);
  note_change(*state_);
}

std::optional<std::string> BenchFile::record_fault() const {
  if (mapping_guard::lost(state_)) {
    return std::string("was cut short");
  }
  return unfit_record(*state_, bench_);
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

std::optional<std::string> BenchFile::in_use_refusal(BenchName bench, const BenchPlace& place) {
  const Descriptor base(::open(place.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base.valid()) {
    return std::nullopt;
  }
  const CheckedOpen directory =
      open_checked(base.get(), place.name, folder_flags, folder_kind, place.directory());
  if (!directory.descriptor.valid() || directory.refusal) {
    return std::nullopt;
  }
  const std::string name = bench.file_name();
  const CheckedOpen file =
      open_checked(directory.descriptor.get(), name, O_RDONLY | file_flags, file_kind, name);
  BenchHeader header{};
  if (!file.descriptor.valid() || file.refusal ||
      !byte_locked_elsewhere(file.descriptor.get(), program_byte) ||
      ::pread(file.descriptor.get(), &header, sizeof header, 0) !=
          static_cast<ssize_t>(sizeof header) ||
      unfit_header(header, bench)) {
    return std::nullopt;
  }
  return in_use(bench, holder_of(header).text());
}

}  // namespace trimbench
