#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <span>

#include "console/key.h"
#include "terminal/key_decoder.h"

namespace trimbench {

// When a wait for keys ends at the latest: at until (none for no time at all), or sooner, when
// a pending Esc is to stand alone, so that it is decided within its time however long the wait.
std::optional<std::chrono::steady_clock::time_point> keys_wait_end(
    std::optional<std::chrono::steady_clock::time_point> until,
    std::optional<std::chrono::steady_clock::time_point> escape);

// The keys of a file descriptor, a terminal or a pipe, read without blocking into the
// type-ahead buffer. A terminal is read raw: no echo, no line editing, no signal from keys but
// the suspend key's (so Ctrl+C and Ctrl+\ arrive as bytes, and Ctrl+Z suspends as the shell
// has it), no flow control, no CR to NL.
class KeyInput {
 public:
  using Clock = std::chrono::steady_clock;

  // Notes a terminal's modes; they change only at make_raw(). Throws StartRefusal when they
  // cannot be read.
  explicit KeyInput(int fd);
  ~KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  bool is_terminal() const { return terminal_; }
  // Throws a Failure when the modes cannot be set.
  void make_raw();
  // Puts the terminal's modes back as they were; the error number when that fails, else 0.
  int restore();

  // Reads what has come first; the end of the input shows once a read has found it.
  std::optional<Key> read_key();
  bool ended() const { return decoder_.exhausted(); }
  // A key has been read and waits to be taken.
  bool key_waiting() const { return decoder_.has_key(); }
  // Reads what has come first, then tells whether a key waits.
  bool key_came() {
    pump();
    return key_waiting();
  }
  void discard();

  // Sleeps until a byte comes, a noted signal wakes it, something can be read on one of the
  // other descriptors, or the given time; none sleeps until one of the others. Bytes that came
  // are read. True when a key may have come: bytes were read, or the time came for a pending
  // Esc to stand alone; or when one of the others can be read.
  bool wait(std::optional<Clock::time_point> until, Clock::time_point now,
            std::span<const int> others = {});

 private:
  void pump();
  bool wants_bytes() const { return !eof_ && decoder_.room() > 0; }

  int fd_;
  bool terminal_ = false;
  bool raw_ = false;
  termios original_{};
  KeyDecoder decoder_;
  bool eof_ = false;
  // Nothing came in the wait that ended just before this, so reads until then need not ask.
  std::optional<Clock::time_point> quiet_until_;
};

}  // namespace trimbench
