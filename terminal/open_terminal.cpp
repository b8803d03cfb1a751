#include "terminal/open_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "console/glyphs.h"
#include "terminal/curses_display.h"
#include "terminal/key_input.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminal_sleeps.h"
#include "text/failure.h"
#include "text/write_all.h"

namespace trimbench {

namespace {

class StandardTerminal final : public Terminal {
 public:
  StandardTerminal(DisplayAdapter adapter, const WakeSources* wakes)
      : keys_(STDIN_FILENO), wakes_(wakes) {
    if (isatty(STDOUT_FILENO) != 0) {
      display_.emplace(adapter);
    }
    // Raw only now: starting the terminal library changes the modes of a shared terminal.
    keys_.make_raw();
    if (display_) {
      display_->keep_modes();
    }
    terminal_signals::take_end_requests(true);
  }

  // The keys' modes go back last, as they were first changed.
  ~StandardTerminal() override {
    terminal_signals::take_end_requests(false);
    terminal_signals::unguard();
    display_.reset();
  }

  // A program asked to end by a signal finds its input at an end, so that it ends as it would
  // there, at its next poll or wait for a key; the keys typed before are no longer its concern.
  std::optional<Key> read_key() override {
    return end_requested() ? std::nullopt : keys_.read_key();
  }
  bool key_waiting() override { return !end_requested() && keys_.key_came(); }

  std::optional<Key> wait_key() override {
    for (;;) {
      if (auto key = read_key()) {
        return key;
      }
      if (input_ended()) {
        return std::nullopt;
      }
      const auto now = Clock::now();
      service(now);
      keys_.wait(display_ ? display_->next_frame(now) : std::nullopt, now);
    }
  }

  bool input_ended() override { return keys_.ended() || end_requested(); }
  void discard_typeahead() override { keys_.discard(); }

  void show(const Screen& screen, CursorShape cursor) override {
    if (display_ && display_->offer(screen, cursor)) {
      sleeps_.screen_changed();
    }
    service(Clock::now());
  }

  void bell() override {
    if (display_) {
      service(Clock::now());
      display_->bell();
    }
  }

  Clock::time_point now() override { return Clock::now(); }

  void wait_until(Clock::time_point deadline) override { sleeps_.sleep_until(deadline); }

  void wait_for_input(Clock::time_point deadline) override { sleeps_.wait_for_input(deadline); }

  void finish(const Screen& screen) override {
    if (finished_) {
      return;
    }
    finished_ = true;
    terminal_signals::unguard();
    if (display_) {
      display_->finish(screen);
      restore_keys();
      return;
    }
    restore_keys();
    write_last_screen(screen_text(screen));
  }

  bool is_interactive() const override { return keys_.is_terminal() && display_.has_value(); }

 private:
  static bool end_requested() { return terminal_signals::end_requested() != 0; }

  // What the sleeps wait on: the steady clock, the keys, the display's frames and the signals.
  class Parts final : public SleepParts {
   public:
    explicit Parts(StandardTerminal& terminal) : terminal_(terminal) {}
    Clock::time_point time() override { return Clock::now(); }
    void serve(Clock::time_point now) override { terminal_.service(now); }
    std::optional<Clock::time_point> frame_due(Clock::time_point now) override {
      return terminal_.display_ ? terminal_.display_->next_frame(now) : std::nullopt;
    }
    bool key_held() override { return terminal_.keys_.key_waiting(); }
    bool key_arrived() override { return terminal_.keys_.key_came(); }
    bool asked_to_end() override { return end_requested(); }
    bool sleep(Clock::time_point until, Clock::time_point now, bool wake_sources) override {
      return terminal_.keys_.wait(until, now,
                                  wake_sources && terminal_.wakes_ != nullptr
                                      ? terminal_.wakes_->descriptors()
                                      : std::span<const int>());
    }

   private:
    StandardTerminal& terminal_;
  };

  // Acts on the signals noted since last time, then sends a frame if one is due.
  void service(Clock::time_point now) {
    const terminal_signals::Noted noted = terminal_signals::take_noted();
    if (noted.stop_asked) {
      suspend();
      terminal_signals::stop_process();
      // The continue that ended the stop is answered here and now.
      terminal_signals::take_noted();
      resume();
    } else if (noted.continued) {
      // A continue without a stop handled here, as after SIGSTOP, still needs the raw modes set
      // again: a shell may have changed them meanwhile.
      resume();
    }
    if (display_) {
      if (noted.resized) {
        display_->follow_size();
      }
      display_->present(now);
    }
  }

  void suspend() {
    if (display_) {
      display_->suspend();
    }
    restore_keys();
  }

  void restore_keys() {
    if (const int error = keys_.restore()) {
      throw RunFailure(failed_call("cannot restore the terminal's modes", error));
    }
  }

  void resume() {
    keys_.make_raw();
    if (display_) {
      display_->resume();
    }
  }

  // A reader that has gone wanted no more; any other failure is told.
  static void write_last_screen(const std::string& text) {
    const int error = write_all(STDOUT_FILENO, text);
    if (error != 0 && error != EPIPE) {
      throw RunFailure(failed_call("cannot write the last screen to standard output", error));
    }
  }

  KeyInput keys_;
  const WakeSources* wakes_;
  std::optional<CursesDisplay> display_;
  bool finished_ = false;
  Parts parts_{*this};
  TerminalSleeps sleeps_{parts_};
};

}  // namespace

std::unique_ptr<Terminal> open_terminal(DisplayAdapter adapter, const WakeSources* wakes) {
  return std::make_unique<StandardTerminal>(adapter, wakes);
}

}  // namespace trimbench
