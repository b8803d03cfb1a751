/*
 * Raises real SIGBUS faults by cutting a mapped file short and then touching its last byte. One
 * test stays in its own process and shows a watched mapping going on; the death tests run in a
 * child that has to end. There the edge handlers and the test bodies share before_edge: installing
 * the edge fills it with the guard's action, and the handler puts that back, so watch() has to
 * come first.
 */
#include "bench/mapping_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <string>

#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

// A shared mapping of a file of two pages; cut short, its pages fault.
struct MappedFile {
  explicit MappedFile(const std::string& path)
      : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {
    // O_TRUNC leaves the file empty, and a page wholly past the end of its file faults, so the
    // file is grown before use.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  ~MappedFile() {
    ::munmap(address, size);
    ::close(fd);
  }
  // Volatile keeps the compiler from dropping the store or answering the read from a register; the
  // tests need the access itself.
  volatile char& byte() { return static_cast<volatile char*>(address)[size - 1]; }

  static constexpr std::size_t size = 8192;
  int fd;
  void* address;
};

struct sigaction before_edge {};

// Like the terminal edge: puts the terminal back, then lets the fault take its course.
void edge_handler(int signal_number, siginfo_t*, void*) {
  constexpr char words[] = "terminal put back\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, words, sizeof words - 1);
  // Returning from a fault runs the faulting instruction again, so the second fault goes to the
  // action put back here.
  sigaction(signal_number, &before_edge, nullptr);
}

// By the signal itself, or by a sanitizer's report of it.
bool ended_by_fault(int status) {
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST(MappingGuardTest, AWatchedMappingCutShortGoesOnInPrivateMemory) {
  const testing::TempDir folder;
  MappedFile file(folder.file("watched"));
  mapping_guard::watch(file.address, MappedFile::size);
  file.byte() = 1;
  ASSERT_EQ(::ftruncate(file.fd, 0), 0);
  // Cutting the file is not noticed by itself; the first access after it is.
  EXPECT_FALSE(mapping_guard::lost(file.address));
  file.byte() = 2;
  EXPECT_EQ(file.byte(), 2);
  EXPECT_TRUE(mapping_guard::lost(file.address));
  mapping_guard::forget(file.address);
}

TEST(MappingGuardDeathTest, AFaultElsewhereStillEndsTheProcessOnceTheEdgeHasHadItsSay) {
  const testing::TempDir folder;
  EXPECT_EXIT(
      {
        MappedFile watched(folder.file("watched"));
        MappedFile other(folder.file("other"));
        mapping_guard::watch(watched.address, MappedFile::size);
        struct sigaction edge {};
        edge.sa_sigaction = edge_handler;
        edge.sa_flags = SA_SIGINFO;
        sigaction(SIGBUS, &edge, &before_edge);
        mapping_guard::reinstall();
        ASSERT_EQ(::ftruncate(other.fd, 0), 0);
        other.byte() = 1;
      },
      ended_by_fault, "terminal put back");
}

// Like the terminal edge too: a signal sent by a process is sent again once the terminal is back.
void edge_handler_sending_again(int signal_number, siginfo_t* info, void* context) {
  edge_handler(signal_number, info, context);
  // Codes of 0 or less mark a signal sent by a process. No instruction will repeat it, so it is
  // raised again; being blocked while its handler runs, it arrives after the return.
  if (info->si_code <= 0) {
    raise(signal_number);
  }
}

TEST(MappingGuardDeathTest, ASigbusSentByAProcessEndsItWhicheverHandlerIsOnTop) {
  for (const bool guard_on_top : {false, true}) {
    SCOPED_TRACE(guard_on_top ? "guard on top" : "edge on top");
    const testing::TempDir folder;
    EXPECT_EXIT(
        {
          MappedFile watched(folder.file("watched"));
          mapping_guard::watch(watched.address, MappedFile::size);
          struct sigaction edge {};
          edge.sa_sigaction = edge_handler_sending_again;
          edge.sa_flags = SA_SIGINFO;
          sigaction(SIGBUS, &edge, &before_edge);
          if (guard_on_top) {
            mapping_guard::reinstall();
          }
          kill(getpid(), SIGBUS);
          for (;;) {
            // Keeps the child from running off the end of the statement, so that the signal is
            // what ends it.
            pause();
          }
        },
        ended_by_fault, "terminal put back");
  }
}

}  // namespace
}  // namespace trimbench
