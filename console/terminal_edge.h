#pragma once

#include <chrono>
#include <optional>

#include "console/key.h"
#include "console/screen.h"

namespace trimbench {

// The edge between the console and whatever shows the screen and delivers the keys: a real
// terminal, a pipe, or a test script.
class Terminal {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Terminal() = default;

  // The next waiting key, without waiting; none when nothing is waiting.
  virtual std::optional<Key> read_key() = 0;
  // A key has come and waits to be read.
  virtual bool key_waiting() = 0;
  // Waits for the next key; none once the input has ended.
  virtual std::optional<Key> wait_key() = 0;
  // True once the input has ended and every key of it has been read.
  virtual bool input_ended() = 0;
  // Drops the keys typed so far and not yet read.
  virtual void discard_typeahead() = 0;

  // Offers the screen for display; the terminal decides whether a frame goes out now.
  virtual void show(const Screen& screen, CursorShape cursor) = 0;
  virtual void bell() = 0;
  // The monotonic clock that the console keeps its pace on.
  virtual Clock::time_point now() = 0;
  // Sleeps until the given time, keeping the display alive meanwhile. It never returns early,
  // but a short wait may sleep late, to the next blink edge and a quarter second at most, so
  // that a poll loop wakes up seldom; the console keeps its pace on fixed ticks, so the polls
  // that follow catch up, in order. A key that comes while it sleeps late ends the sleep.
  virtual void wait_until(Clock::time_point deadline) = 0;
  // Sleeps until the given time, a key, or news from a source of the view's own that the
  // terminal was given, whichever comes first, keeping the display alive meanwhile: a view's
  // sleep until what it shows moves.
  virtual void wait_for_input(Clock::time_point deadline) = 0;
  // The program ends: the last screen goes out and stays visible.
  virtual void finish(const Screen& screen) = 0;
  // Both the keys and the screen are a person's console, so a key can be waited for.
  virtual bool is_interactive() const = 0;
};

}  // namespace trimbench
