#include "bench/mapping_guard.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>

namespace trimbench::mapping_guard {

namespace {

// A process maps a bench or two; the handler reads these without a lock. A fifth mapping
// would go unwatched.
struct Watched {
  std::atomic<std::uintptr_t> address{0};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> lost{false};
};

std::array<Watched, 4> watched;
// What SIGBUS did before the guard came, and what had been put on top of the guard when it was
// put back on top (the terminal edge's, which puts the terminal back before a fault ends all).
struct sigaction before_guard {};
struct sigaction put_over_guard {};
bool guard_installed_once = false;

bool covers(const Watched& entry, std::uintptr_t fault) {
  const std::uintptr_t address = entry.address.load();
  return address != 0 && fault >= address && fault - address < entry.size.load();
}

void on_bus_error(int signal_number, siginfo_t* info, void* context) {
  // Only a fault has an address; a SIGBUS sent by a process is not the guard's.
  const bool fault = info->si_code > 0;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Watched& entry : watched) {
    if (fault && covers(entry, address)) {
      // Private zero pages in place of the file's: the faulting access then goes through.
      void* mapping = reinterpret_cast<void*>(entry.address.load());
      if (mmap(mapping, entry.size.load(), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        entry.lost.store(true);
        return;
      }
    }
  }
  // Not the guard's: whoever had been put over it has its say, then the fault comes again on
  // return, or a signal sent again arrives, and takes the course it had before the guard,
  // whatever that one would pass it on to, so that nothing goes round between two handlers.
  if ((put_over_guard.sa_flags & SA_SIGINFO) != 0) {
    if (put_over_guard.sa_sigaction != nullptr) {
      put_over_guard.sa_sigaction(signal_number, info, context);
    }
  } else if (put_over_guard.sa_handler != SIG_DFL && put_over_guard.sa_handler != SIG_IGN) {
    put_over_guard.sa_handler(signal_number);
  }
  sigaction(SIGBUS, &before_guard, nullptr);
  if (!fault) {
    // Sent, it is sent again; it arrives once this handler has returned.
    raise(signal_number);
  }
}

bool installed() {
  struct sigaction current {};
  sigaction(SIGBUS, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_bus_error;
}

}  // namespace

void reinstall() {
  if (installed()) {
    return;
  }
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &action, guard_installed_once ? &put_over_guard : &before_guard);
  guard_installed_once = true;
}

void watch(void* address, std::size_t size) {
  for (Watched& entry : watched) {
    if (entry.address.load() == 0) {
      // The address last, so that the handler never sees an entry half made.
      entry.size.store(size);
      entry.lost.store(false);
      entry.address.store(reinterpret_cast<std::uintptr_t>(address));
      break;
    }
  }
  reinstall();
}

void forget(void* address) {
  for (Watched& entry : watched) {
    if (entry.address.load() == reinterpret_cast<std::uintptr_t>(address)) {
      entry.address.store(0);
    }
  }
}

bool lost(const void* address) {
  for (const Watched& entry : watched) {
    if (entry.address.load() == reinterpret_cast<std::uintptr_t>(address)) {
      return entry.lost.load();
    }
  }
  return false;
}

}  // namespace trimbench::mapping_guard
