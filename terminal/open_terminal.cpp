#include "terminal/open_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "console/glyphs.h"
#include "terminal/curses_display.h"
#include "terminal/key_input.h"
#include "terminal/terminal_signals.h"

namespace trimbench {

namespace {

// Waits shorter than 5 ms, a poll's above all, come together in one sleep: of 5 ms while the
// screen changes, so that a program that is drawing gets on with it, and of 30 ms while it stands
// still, as it does while the operator turns a trimmer. Longer waits last as asked. A key cuts
// such a sleep short, and either leaves 20 ms or more to spare before the console's pace starts
// afresh (50 ms behind) rather than catch up.
constexpr auto gathered_sleep_changing = std::chrono::milliseconds(5);
constexpr auto gathered_sleep_still = std::chrono::milliseconds(30);

class StandardTerminal final : public Terminal {
 public:
  explicit StandardTerminal(DisplayAdapter adapter) : keys_(STDIN_FILENO) {
    if (isatty(STDOUT_FILENO) != 0) {
      display_.emplace(adapter);
    }
    // Raw only now: starting the terminal library changes the modes of a shared terminal.
    keys_.make_raw();
    if (display_) {
      display_->keep_modes();
    }
  }

  // The keys' modes go back last, as they were first changed.
  ~StandardTerminal() override {
    terminal_signals::unguard();
    display_.reset();
  }

  std::optional<Key> read_key() override { return keys_.read_key(); }

  std::optional<Key> wait_key() override {
    for (;;) {
      if (auto key = keys_.read_key()) {
        return key;
      }
      if (keys_.ended()) {
        return std::nullopt;
      }
      const auto now = Clock::now();
      service(now);
      keys_.wait(display_ ? display_->next_frame(now) : std::nullopt, now);
    }
  }

  bool input_ended() override { return keys_.ended(); }
  void discard_typeahead() override { keys_.discard(); }

  void show(const Screen& screen, CursorShape cursor) override {
    if (display_ && display_->offer(screen, cursor)) {
      changed_since_sleep_ = true;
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

  void wait_until(Clock::time_point deadline) override {
    const auto first = Clock::now();
    // Waits come together: one sleep covers the polls of several milliseconds, which then find
    // their time already come. The console's pace runs on fixed ticks, so its pace holds. A key
    // ends that longer sleep, never the wait asked for, so a poll takes it at once.
    auto late = deadline;
    if (first < deadline) {
      if (deadline - first < gathered_sleep_changing) {
        late = first + (changed_since_sleep_ ? gathered_sleep_changing : gathered_sleep_still);
      }
      changed_since_sleep_ = false;
    }
    for (;;) {
      const auto now = Clock::now();
      service(now);
      if (now >= late) {
        return;
      }
      std::optional<Clock::time_point> frame = display_ ? display_->next_frame(now) : std::nullopt;
      if (keys_.wait(frame ? std::min(*frame, late) : late, now)) {
        late = deadline;
      }
    }
  }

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
    write_all(screen_text(screen));
  }

  bool is_interactive() const override { return keys_.is_terminal() && display_.has_value(); }

 private:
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
      throw modes_error("cannot restore the terminal's modes", error);
    }
  }

  void resume() {
    keys_.make_raw();
    if (display_) {
      display_->resume();
    }
  }

  // A reader that has gone wanted no more; any other failure is told.
  static void write_all(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(STDOUT_FILENO, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0 && errno == EPIPE) {
        return;
      }
      if (n <= 0) {
        throw std::system_error(n < 0 ? errno : EIO, std::generic_category(),
                                "cannot write the last screen to standard output");
      }
      written += static_cast<std::size_t>(n);
    }
  }

  KeyInput keys_;
  std::optional<CursesDisplay> display_;
  bool finished_ = false;
  bool changed_since_sleep_ = true;
};

}  // namespace

std::unique_ptr<Terminal> open_terminal(DisplayAdapter adapter) {
  return std::make_unique<StandardTerminal>(adapter);
}

}  // namespace trimbench
