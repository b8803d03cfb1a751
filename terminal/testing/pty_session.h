#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trimbench::testing {

class PrivateRuntime;

// A program's standard descriptors that are not the terminal: closed, or output elsewhere.
struct Redirection {
  std::vector<int> closed;
  int output = -1;
};

// A real program in a pseudo-terminal, its output read back through a terminal emulator, as
// a person at the terminal would see it. Rows and columns count from 1.
class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  // Generous, for slow and sanitized builds; waits end as soon as the screen shows the text.
  static constexpr std::chrono::seconds patience{20};

  struct Cell {
    std::string text;     // UTF-8; a space where nothing is drawn
    int foreground = -1;  // palette index; -1 for the terminal's default
    int background = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
  };

  struct Cursor {
    int row = 1;
    int column = 1;
    bool visible = true;
    bool block = true;  // otherwise underline or bar
  };

  // Starts the program with exactly this environment, plus any sanitizer settings of ours and,
  // unless the environment names one, an XDG_RUNTIME_DIR of its own, so that its simulated
  // bench is its own too.
  PtySession(const std::string& program, std::vector<std::string> environment, int rows = 25,
             int columns = 80, std::vector<std::string> arguments = {},
             const Redirection& redirection = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void type(std::string_view bytes);
  void resize(int rows, int columns);
  // Blanks what the emulator shows, so that only what the program sends from now on shows.
  void forget_screen();
  void signal(int signal_number);

  // Reads output until the condition holds; false if it still does not after the patience.
  bool wait_until(const std::function<bool()>& condition, Clock::duration wait = patience);
  bool wait_for_text(int row, std::string_view text, Clock::duration wait = patience);
  // Reads output until the given time, however little comes.
  void read_until(Clock::time_point deadline);
  // Waits for the program to end; its wait status, or none if it still runs after the patience.
  std::optional<int> wait_exit(Clock::duration wait = patience);

  // A row's text with trailing spaces left out.
  std::string row_text(int row) const;
  std::string screen_text() const;
  Cell cell(int row, int column) const;
  Cursor cursor() const;
  bool alternate_screen() const { return alternate_screen_; }
  int bells() const { return bells_; }
  // The terminal's modes as the program has left them.
  termios modes() const;
  // The program has left the terminal as it found it: line input with echo and signals, output
  // with its line ends, the normal screen, the cursor shown.
  bool terminal_restored() const;
  std::size_t bytes_received() const { return received_.size(); }
  // Every byte the program has sent to the terminal so far.
  const std::string& received() const { return received_; }
  pid_t pid() const { return pid_; }

 private:
  struct Emulator;

  bool read_output(Clock::duration wait);

  bool hung_up_ = false;

  std::unique_ptr<PrivateRuntime> runtime_;  // the folder of its own, if it has one

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  Emulator* emulator_ = nullptr;
  std::string received_;
  bool alternate_screen_ = false;
  bool cursor_visible_ = true;
  bool cursor_block_ = true;
  int bells_ = 0;
};

// A wait status of a normal end with the exit status given.
bool exited_with(std::optional<int> status, int code);

struct PipeRun {
  int status = -1;  // wait status
  std::string output;
  std::string errors;  // what it wrote to standard error
};

// Runs a program with its standard input, output and error on pipes: the input is written,
// then its end, and everything printed is collected. With an output path, standard output goes
// to that file instead. The environment is completed as for PtySession.
PipeRun run_with_pipes(const std::string& program, std::vector<std::string> environment,
                       std::string_view input, std::vector<std::string> arguments = {},
                       const std::string& output_path = {});

}  // namespace trimbench::testing
