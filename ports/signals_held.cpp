/*
 * Blocks the calling thread's signals while an object lives, then takes back a SIGPIPE or SIGXFSZ
 * that became pending meanwhile, before the old mask could let it through.
 */
#include "ports/signals_held.h"

#include <pthread.h>

#include <ctime>

#include "text/failure.h"

namespace trimbench {

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &all, &previous_)) {
    throw RunFailure(failed_call("cannot hold the signals", error));
  }
  sigpending(&pending_before_);
}

SignalsHeld::~SignalsHeld() {
  sigset_t pending;
  sigpending(&pending);
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) {
    // One that was pending beforehand is not the write's own, so it stays for the old mask to
    // deliver.
    if (sigismember(&pending, signal_number) == 1 &&
        sigismember(&pending_before_, signal_number) == 0) {
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, signal_number);
      // A zero timeout takes the pending signal without waiting.
      const timespec at_once{};
      ::sigtimedwait(&just_this, nullptr, &at_once);
    }
  }
  // Puts back a mask that the system gave out, which cannot fail.
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace trimbench
