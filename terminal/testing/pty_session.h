#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trimbench::testing {

class PrivateRuntime;

// A program's standard descriptors that are not the terminal: closed, or input or output
// elsewhere.
struct Redirection {
  std::vector<int> closed;
  int input = -1;
  int output = -1;
};

// A real program in a pseudo-terminal, its output read back through a terminal emulator, as
// a person at the terminal would see it. Rows and columns count from 1. It is started as a shell
// with job control starts a job: in a process group of its own in the terminal's foreground,
// beneath a shell process of the terminal's session, so that a stop stops it as at a real shell.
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
    bool blinking = false;
  };

  // Starts the program with exactly this environment, plus any sanitizer settings of ours (a
  // setting that the environment names too gets ours first, so that its own options win) and,
  // unless the environment names one, an XDG_RUNTIME_DIR of its own, so that its simulated
  // bench is its own too.
  PtySession(const std::string& program, std::vector<std::string> environment, int rows = 25,
             int columns = 80, std::vector<std::string> arguments = {},
             const Redirection& redirection = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  struct Memory {
    long resident_kib = 0;  // VmRSS
    long peak_kib = 0;      // VmHWM, the most it has been resident
  };

  // Types as fast as the terminal takes the bytes, reading the program's output meanwhile as a
  // terminal does, so that a program busy writing never holds up the keys.
  void type(std::string_view bytes);
  void resize(int rows, int columns);
  // Blanks what the emulator shows, so that only what the program sends from now on shows.
  void forget_screen();
  void signal(int signal_number);

  // Reads output until the condition holds; false if it still does not after the patience.
  bool wait_until(const std::function<bool()>& condition, Clock::duration wait = patience);
  // The same over several sessions: whatever any of them writes is read, and the condition
  // asked again.
  static bool wait_until_any(std::span<PtySession* const> sessions,
                             const std::function<bool()>& condition,
                             Clock::duration wait = patience);
  bool wait_for_text(int row, std::string_view text, Clock::duration wait = patience);
  // Reads output until the given time, however little comes.
  void read_until(Clock::time_point deadline);
  // Reads what the program has written so far, without waiting for more.
  void read_waiting();
  // Waits for the program to end; its wait status, or none if it still runs after the patience.
  std::optional<int> wait_exit(Clock::duration wait = patience);
  // Reads output until the shell tells of the program's next stop, and then all it wrote
  // before; false if it is not stopped after the patience.
  bool wait_stopped(Clock::duration wait = patience);

  // What the terminal answers to a query, such as DECRQM or DECRQSS, as a program would read it.
  std::string ask(std::string_view query);

  // A row's text with trailing spaces left out.
  std::string row_text(int row) const;
  std::string screen_text() const;
  Cell cell(int row, int column) const;
  Cursor cursor() const;
  // The cursor stands at the start of the line below all that the screen shows.
  bool cursor_on_the_line_below() const;
  bool alternate_screen() const { return alternate_screen_; }
  int bells() const { return bells_; }
  // The terminal's modes as the program has left them.
  termios modes() const;
  // The program has left the terminal as it found it: every mode that `stty -g` shows as it was
  // before the program started (line input with echo and signals, output with its line ends),
  // the normal screen, the cursor shown in the style it had: a steady block, as xterm's own.
  bool terminal_restored() const;
  Memory memory() const;
  // The write calls the program has made so far, to the terminal or elsewhere.
  std::uint64_t writes() const;
  std::size_t bytes_received() const { return received_.size(); }
  // Every byte the program has sent to the terminal so far.
  const std::string& received() const { return received_; }
  pid_t pid() const { return pid_; }

 private:
  struct Emulator;

  bool read_output(Clock::duration wait);
  // Writes what waits to go to the program as far as the terminal takes it now.
  void send_waiting();

  bool hung_up_ = false;

  std::unique_ptr<PrivateRuntime> runtime_;  // the folder of its own, if it has one

  int master_ = -1;
  termios modes_at_start_{};
  pid_t shell_ = -1;
  int job_reports_ = -1;  // from the shell: a byte each time the job stops or continues
  pid_t pid_ = -1;
  int job_ = -1;  // a pidfd of the program
  std::optional<int> status_;
  std::string to_send_;  // typed keys and the emulator's answers, in order
  Emulator* emulator_ = nullptr;
  std::string received_;
  bool alternate_screen_ = false;
  bool cursor_visible_ = true;
  bool cursor_block_ = true;
  bool cursor_blinking_ = false;
  int bells_ = 0;
};

// A terminal's modes while a program reads it raw: no echo and no line editing, Ctrl+C and
// Ctrl+\ as bytes, no flow control and no CR to NL; the suspend key alone gives its signal, and
// nothing is dropped when it does.
bool keys_raw(const termios& modes);

// For a program whose memory is measured: the sanitizer holds back no freed memory for its
// checks, so that what is resident is what the program keeps.
inline const std::string no_quarantine =
    "ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0";

// The environment given, without the quarantine and without pacing: for a program whose memory
// is measured while it takes keys as fast as the terminal sends them.
std::vector<std::string> unpaced_and_measured(std::vector<std::string> environment);

// The unit given so many times over, as a flood of keys.
std::string repeated(std::string_view unit, int times);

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
