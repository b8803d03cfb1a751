#pragma once

#include <signal.h>

namespace trimbench {

// Holds every signal for the length of a write, so that a handler never sees it half done.
// SIGPIPE and SIGXFSZ raised by the write itself are taken back: its error says the same,
// and is told in words.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();

  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
  sigset_t pending_before_{};
};

}  // namespace trimbench
