/*
 * Runs a program for tests, either as a job on a pseudo-terminal or with plain pipes, and collects
 * what it does. For a terminal session, two forks make a shell process and the job beneath it; the
 * shell reports the job's stops and ending, while the test holds the master side. Output flows
 * through read_output(), which keeps the raw bytes and feeds the emulator; the emulator's
 * callbacks update the session's flags and queue replies in to_send_. Nothing is read in the
 * background, so the screen, the flags and the hang-up state advance only while a waiting or
 * typing call runs. Both ways of running build an Exec before they fork.
 */
#include "terminal/testing/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "console/glyphs.h"

namespace trimbench::testing {

// A runtime folder of the program's own, so that programs run side by side by parallel tests
// never share a simulated bench. Removed with everything in it at the end.
class PrivateRuntime {
 public:
  PrivateRuntime() {
    // An empty TMPDIR counts as unset, otherwise the folder would land in the root directory.
    const char* root = std::getenv("TMPDIR");
    std::string name = root != nullptr && *root != '\0' ? root : "/tmp";
    name += "/trimbench-runtime-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
    // writable buffer, and path_ is taken only afterwards.
    if (mkdtemp(name.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = name;
  }
  ~PrivateRuntime() {
    // The overload with an error code keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other still uses it.
  PrivateRuntime(const PrivateRuntime&) = delete;
  PrivateRuntime& operator=(const PrivateRuntime&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

namespace {

constexpr std::string_view sanitizer_settings[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// The '=' must follow at once, so "ASAN_OPTIONS_X=1" does not count as ASAN_OPTIONS, nor does an
// entry that has no '='.
bool names(const std::string& variable, std::string_view name) {
  return variable.starts_with(name) && variable.size() > name.size() &&
         variable[name.size()] == '=';
}

// What execve needs, built before fork so the child only calls what is safe there.
struct Exec {
  Exec(const std::string& program, std::vector<std::string> environment,
       std::vector<std::string> arguments)
      : strings(std::move(environment)), argument_strings(std::move(arguments)) {
    for (const std::string_view name : sanitizer_settings) {
      const char* ours = std::getenv(std::string(name).c_str());
      if (ours == nullptr) {
        continue;
      }
      const auto given = std::find_if(strings.begin(), strings.end(), [name](const auto& variable) {
        return names(variable, name);
      });
      if (given == strings.end()) {
        strings.push_back(std::string(name) + "=" + ours);
      } else {
        // Ours goes in right after the '=': with "a=1" of ours, "ASAN_OPTIONS=b=2" becomes
        // "ASAN_OPTIONS=a=1:b=2". The sanitizers read from left to right, so the later option
        // wins.
        given->insert(name.size() + 1, std::string(ours) + ":");
      }
    }
    if (std::none_of(strings.begin(), strings.end(),
                     [](const auto& variable) { return names(variable, "XDG_RUNTIME_DIR"); })) {
      runtime = std::make_unique<PrivateRuntime>();
      strings.push_back("XDG_RUNTIME_DIR=" + runtime->path());
    }
    // Pointers are taken only once the list is complete. A later push_back could move the strings,
    // and with them the short texts they hold inside themselves.
    for (std::string& variable : strings) {
      env.push_back(variable.data());
    }
    // execve finds the end of both lists by a null pointer.
    env.push_back(nullptr);
    path = program;
    argv.push_back(path.data());
    for (std::string& argument : argument_strings) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
  }

  [[noreturn]] void run() {
    execve(path.c_str(), argv.data(), env.data());
    // Reached only when execve fails. 127 is what a shell gives for a command it cannot run, and
    // _exit skips the exit handlers and buffered output inherited from the test.
    _exit(127);
  }

  // Whoever holds this decides how long the folder lives: PtySession takes it over, while
  // run_with_pipes leaves it here until the program has ended.
  std::unique_ptr<PrivateRuntime> runtime;
  // env points into these strings, and argv into path and argument_strings, so none of them may
  // change after the constructor.
  std::vector<std::string> strings;
  std::vector<std::string> argument_strings;
  std::vector<char*> env;
  std::string path;
  std::vector<char*> argv;
};

void close_on_exec(int fd) {
  // The flags are read first so that the others stay as they are.
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

winsize window(int rows, int columns) {
  return {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
}

// Rounded up, so that 0.3 ms left waits 1 ms instead of spinning on a timeout of 0. A deadline
// already past gives 0, because poll takes a negative timeout as waiting for ever.
int milliseconds_left(PtySession::Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - PtySession::Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

// The libvterm side of a session. The session's address is handed to the callbacks as their user
// pointer, which works because a session can be neither copied nor moved.
struct PtySession::Emulator {
  explicit Emulator(PtySession& session, int rows, int columns)
      : terminal(vterm_new(rows, columns)) {
    vterm_set_utf8(terminal, 1);
    screen = vterm_obtain_screen(terminal);
    vterm_screen_enable_altscreen(screen, 1);
    callbacks.settermprop = &Emulator::set_property;
    callbacks.bell = &Emulator::ring;
    vterm_screen_set_callbacks(screen, &callbacks, &session);
    vterm_output_set_callback(terminal, &Emulator::answer, &session);
    // Reset comes after the callbacks are set, so that the properties it sets reach the session's
    // flags too.
    vterm_screen_reset(screen, 1);
    // xterm's own cursor: a steady block.
    constexpr std::string_view steady_block = "\x1b[2 q";
    // This passes through set_property like a program's own output, so the flags start with the
    // cursor style that terminal_restored() later expects.
    vterm_input_write(terminal, steady_block.data(), steady_block.size());
  }
  ~Emulator() { vterm_free(terminal); }

  static int set_property(VTermProp property, VTermValue* value, void* user) {
    auto& session = *static_cast<PtySession*>(user);
    switch (property) {
      case VTERM_PROP_ALTSCREEN:
        session.alternate_screen_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORVISIBLE:
        session.cursor_visible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        // An underline or a bar both make this false; only the block matters to the tests' cursor.
        session.cursor_block_ = value->number == VTERM_PROP_CURSORSHAPE_BLOCK;
        break;
      case VTERM_PROP_CURSORBLINK:
        session.cursor_blinking_ = value->boolean != 0;
        break;
      default:
        break;
    }
    return 1;
  }

  static int ring(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }

  // Replies of the terminal to the program's queries go back to the program, in turn with the
  // keys.
  static void answer(const char* bytes, std::size_t length, void* user) {
    // Only queued here, since libvterm calls this in the middle of vterm_input_write.
    // read_output() sends the queue afterwards, and ask() takes its answer back out of it.
    static_cast<PtySession*>(user)->to_send_.append(bytes, length);
  }

  VTerm* terminal;
  VTermScreen* screen;
  // libvterm keeps a pointer to this table, so it must live as long as the terminal.
  VTermScreenCallbacks callbacks{};
};

namespace {

// The shell's part once the job runs: it waits on the job, tells of each stop and continue,
// and ends as the job ends, so that its wait status is the job's. Only what is safe after fork.
[[noreturn]] void stand_by(pid_t job, int reports) {
  for (;;) {
    int status = 0;
    // WUNTRACED and WCONTINUED make waitpid return for stops and continues too, not just for the
    // end of the job.
    if (waitpid(job, &status, WUNTRACED | WCONTINUED) != job) {
      if (errno == EINTR) {
        continue;
      }
      _exit(127);
    }
    if (WIFSTOPPED(status) || WIFCONTINUED(status)) {
      const char report = WIFSTOPPED(status) ? 'T' : 'C';
      // The pipe does not block, so a test that reads no reports loses some when it is full, but
      // never holds up the shell.
      [[maybe_unused]] const ssize_t n = write(reports, &report, 1);
      continue;
    }
    if (WIFEXITED(status)) {
      _exit(WEXITSTATUS(status));
    }
    const int signal_number = WTERMSIG(status);
    // The shell is about to die of the same signal as the job, and its own death should leave no
    // core file.
    const rlimit no_core_file{0, 0};
    setrlimit(RLIMIT_CORE, &no_core_file);
    struct sigaction default_action {};
    // A handler or a block inherited from the test could keep the signal from ending the shell, so
    // both are undone for this one signal.
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    kill(getpid(), signal_number);
    // Reached only if the signal did not end the shell; signal 15 then shows as 143, as shells
    // report it.
    _exit(128 + signal_number);
  }
}

// The job: the terminal's foreground process group, as a shell makes it, then the program.
[[noreturn]] void start_job(Exec& exec, int terminal, const Redirection& redirection) {
  // First of all, since tcsetpgrp below names the group by the job's own number, and that group
  // exists only after this call.
  setpgid(0, 0);
  // A process group that is not yet in the foreground is stopped when it asks, unless it
  // ignores that.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGTTOU, &ignore, &before);
  tcsetpgrp(terminal, getpid());
  // Put back before execve, because an ignored signal stays ignored in the new program.
  sigaction(SIGTTOU, &before, nullptr);
  // Copies made by dup2 do not close on exec, so the program keeps these three while the original
  // descriptor goes away.
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
  if (redirection.input >= 0) {
    dup2(redirection.input, STDIN_FILENO);
  }
  if (redirection.output >= 0) {
    dup2(redirection.output, STDOUT_FILENO);
  }
  // Closed last, so that a standard descriptor named here ends up closed even though the terminal
  // was just put on it.
  for (const int fd : redirection.closed) {
    close(fd);
  }
  exec.run();
}

}  // namespace

PtySession::PtySession(const std::string& program, std::vector<std::string> environment, int rows,
                       int columns, std::vector<std::string> arguments,
                       const Redirection& redirection) {
  Exec exec(program, std::move(environment), std::move(arguments));
  // The Exec ends with this constructor, but the program needs its folder for as long as the
  // session lasts.
  runtime_ = std::move(exec.runtime);
  winsize size = window(rows, columns);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Taken before the fork, so nothing the program does can be in it; terminal_restored() compares
  // against it.
  tcgetattr(slave, &modes_at_start_);
  close_on_exec(master_);
  close_on_exec(slave);
  // Without this, a write to a program that reads no keys would block the test; now send_waiting()
  // stops and keeps the rest.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  std::array<int, 2> reports{};
  if (pipe2(reports.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  fcntl(reports[1], F_SETFL, O_NONBLOCK);
  job_reports_ = reports[0];
  emulator_ = new Emulator(*this, rows, columns);
  shell_ = fork();
  if (shell_ == 0) {
    // Only the leader of a session without a terminal can take one, so setsid must come before
    // TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const pid_t job = fork();
    if (job == 0) {
      start_job(exec, slave, redirection);
    }
    if (job < 0) {
      _exit(127);
    }
    // Nothing of the test's stays open here; the terminal's end shows when the job ends.
    const int kept = 3;
    dup2(reports[1], kept);
    close_range(kept + 1, ~0U, 0);
    // The job's number goes out before stand_by() can write a report, so the reader can take the
    // first bytes of the pipe as a pid_t.
    [[maybe_unused]] const ssize_t n = write(kept, &job, sizeof job);
    stand_by(job, kept);
  }
  // While the test held a slave descriptor open, the master would never show the hang-up.
  close(slave);
  // With the test's copy closed, the pipe ends when the shell does, so the read below cannot wait
  // for a shell that has gone.
  close(reports[1]);
  if (shell_ < 0) {
    throw std::runtime_error("fork failed");
  }
  // The shell tells the job's number first. Signals go to the job through a descriptor of its
  // own, which no other process can come to have once the shell has waited for it.
  if (read(job_reports_, &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_) || pid_ <= 0) {
    throw std::runtime_error("the shell did not start the program");
  }
  job_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // Made non-blocking only now, because the read above has to wait for the job's number.
  fcntl(job_reports_, F_SETFL, O_NONBLOCK);
}

PtySession::~PtySession() {
  // With a status the shell has been waited for, and its number may belong to another process by
  // now, so nothing is killed. Otherwise the job is killed as well as the shell, since killing the
  // shell alone would not end it.
  if (!status_ && shell_ > 0) {
    signal(SIGKILL);
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  delete emulator_;
  if (job_ >= 0) {
    close(job_);
  }
  close(job_reports_);
  close(master_);
}

// One write may take only part of the bytes. What was taken is cut from the front and the rest
// waits in order for the next call, from type() or read_output().
void PtySession::send_waiting() {
  while (!to_send_.empty()) {
    const ssize_t n = write(master_, to_send_.data(), to_send_.size());
    if (n <= 0) {
      return;
    }
    to_send_.erase(0, static_cast<std::size_t>(n));
  }
}

void PtySession::type(std::string_view bytes) {
  to_send_.append(bytes);
  // Given up only when the program takes nothing and says nothing for the whole patience.
  while (!to_send_.empty() && !hung_up_) {
    std::array<pollfd, 1> ready = {{{master_, POLLIN | POLLOUT, 0}}};
    // The deadline is set anew on each round, so a long text may take longer than the patience in
    // all, as long as something moves.
    if (poll(ready.data(), ready.size(), milliseconds_left(Clock::now() + patience)) <= 0) {
      return;
    }
    if ((ready[0].revents & POLLOUT) != 0) {
      send_waiting();
    }
    if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
      read_output(Clock::duration::zero());
    }
  }
}

void PtySession::resize(int rows, int columns) {
  // The emulator changes first, so that what the program draws for the new size finds a screen of
  // that size. The kernel tells the foreground group of a changed size by SIGWINCH.
  vterm_set_size(emulator_->terminal, rows, columns);
  const winsize size = window(rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::forget_screen() {
  constexpr std::string_view erase = "\x1b[H\x1b[2J";
  // Written to the emulator alone: the program learns nothing of it, received_ keeps its bytes,
  // and the emulator's cursor moves to row 1, column 1.
  vterm_input_write(emulator_->terminal, erase.data(), erase.size());
  vterm_screen_flush_damage(emulator_->screen);
}

void PtySession::signal(int signal_number) {
  if (job_ >= 0) {
    syscall(SYS_pidfd_send_signal, job_, signal_number, nullptr, 0);
  }
}

// The one place where the terminal's output is taken in, at most 4096 bytes a call. True means
// that something was read, so a caller can loop with no wait until false to drain what is there.
bool PtySession::read_output(Clock::duration wait) {
  if (hung_up_) {
    return false;
  }
  pollfd ready{master_, POLLIN, 0};
  const int timeout = milliseconds_left(Clock::now() + wait);
  if (poll(&ready, 1, timeout) <= 0) {
    return false;
  }
  std::array<char, 4096> bytes;
  const ssize_t n = read(master_, bytes.data(), bytes.size());
  if (n <= 0) {
    // On Linux the master fails with EIO once no slave descriptor is open, which marks the
    // hang-up. EINTR and EAGAIN only mean that there is nothing now.
    hung_up_ = errno != EINTR && errno != EAGAIN;
    return false;
  }
  received_.append(bytes.data(), static_cast<std::size_t>(n));
  vterm_input_write(emulator_->terminal, bytes.data(), static_cast<std::size_t>(n));
  vterm_screen_flush_damage(emulator_->screen);
  // The bytes just fed in may have been queries, and a program may be waiting for the answers.
  send_waiting();
  return true;
}

bool PtySession::wait_stopped(Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  bool stopped = false;
  while (!stopped && Clock::now() < deadline) {
    // poll skips a descriptor of -1, so a terminal that has hung up does not wake the loop again
    // and again.
    std::array<pollfd, 2> ready = {
        {{hung_up_ ? -1 : master_, POLLIN, 0}, {job_reports_, POLLIN, 0}}};
    if (poll(ready.data(), ready.size(), milliseconds_left(deadline)) <= 0) {
      break;
    }
    if (ready[0].revents != 0) {
      read_output(Clock::duration::zero());
    }
    if (ready[1].revents != 0) {
      std::array<char, 64> reports;
      const ssize_t n = read(job_reports_, reports.data(), reports.size());
      if (n <= 0) {
        break;  // the shell has ended
      }
      // Several reports can arrive in one read: "CT" holds a continue and then a stop, and the 'T'
      // is found wherever it stands.
      stopped = std::find(reports.begin(), reports.begin() + n, 'T') != reports.begin() + n;
    }
  }
  // What it wrote before it stopped is all there to read.
  while (stopped && read_output(Clock::duration::zero())) {
  }
  return stopped;
}

bool PtySession::wait_until(const std::function<bool()>& condition, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    // Asked before any reading, so a condition that already holds returns at once and leaves later
    // output unread.
    if (condition()) {
      return true;
    }
    if (Clock::now() >= deadline || hung_up_) {
      return condition();
    }
    read_output(deadline - Clock::now());
  }
}

bool PtySession::wait_until_any(std::span<PtySession* const> sessions,
                                const std::function<bool()>& condition, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  std::vector<pollfd> ready;
  for (;;) {
    if (condition()) {
      return true;
    }
    ready.clear();
    for (const PtySession* session : sessions) {
      // A hung-up session keeps its place as -1, so that ready[i] still belongs to sessions[i]
      // below.
      ready.push_back({session->hung_up_ ? -1 : session->master_, POLLIN, 0});
    }
    if (Clock::now() >= deadline) {
      return condition();
    }
    if (poll(ready.data(), ready.size(), milliseconds_left(deadline)) < 0 && errno != EINTR) {
      return condition();
    }
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      if (ready[i].revents != 0) {
        sessions[i]->read_waiting();
      }
    }
  }
}

bool PtySession::wait_for_text(int row, std::string_view text, Clock::duration wait) {
  // row_text() drops trailing spaces, so a text that ends in a space is not found at the end of a
  // row: a prompt "$ " reads as "$".
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, wait);
}

void PtySession::read_until(Clock::time_point deadline) {
  while (Clock::now() < deadline && !hung_up_) {
    read_output(deadline - Clock::now());
  }
}

void PtySession::read_waiting() {
  while (read_output(Clock::duration::zero())) {
  }
}

std::optional<int> PtySession::wait_exit(Clock::duration wait) {
  // The shell can be waited for only once, so later calls answer from the status kept here.
  if (status_) {
    return status_;
  }
  // Everything the program wrote comes before its hang-up.
  const auto deadline = Clock::now() + wait;
  while (!hung_up_ && Clock::now() < deadline) {
    read_output(deadline - Clock::now());
  }
  // waitpid has no time limit, but a pidfd becomes readable when its process ends, so poll can
  // wait for it within what is left of the same deadline.
  const auto process = static_cast<int>(syscall(SYS_pidfd_open, shell_, 0));
  if (process < 0) {
    return std::nullopt;
  }
  pollfd ended{process, POLLIN, 0};
  const bool done = poll(&ended, 1, milliseconds_left(deadline)) == 1;
  close(process);
  int status = 0;
  if (done && waitpid(shell_, &status, 0) == shell_) {
    status_ = status;
  }
  return status_;
}

std::string PtySession::row_text(int row) const {
  std::string text;
  int rows = 0;
  int columns = 0;
  vterm_get_size(emulator_->terminal, &rows, &columns);
  for (int column = 1; column <= columns; ++column) {
    text += cell(row, column).text;
  }
  // In a blank row nothing is found, and npos + 1 wraps round to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string PtySession::screen_text() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(emulator_->terminal, &rows, &columns);
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    text += row_text(row) + "\n";
  }
  return text;
}

PtySession::Cell PtySession::cell(int row, int column) const {
  VTermScreenCell cell{};
  // libvterm counts from 0, so cell(1, 1) asks for row 0, column 0.
  vterm_screen_get_cell(emulator_->screen, {row - 1, column - 1}, &cell);
  Cell result;
  if (cell.chars[0] == 0) {
    result.text.push_back(' ');
  }
  // A cell can hold a character followed by combining marks; a zero ends the list unless the cell
  // is full.
  for (std::size_t i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    append_utf8(result.text, cell.chars[i]);
  }
  const auto index = [](const VTermColor& colour, bool default_colour) {
    // A direct RGB colour has no palette index and gives -1, just as the default colour does.
    return default_colour || !VTERM_COLOR_IS_INDEXED(&colour) ? -1 : int{colour.indexed.idx};
  };
  result.foreground = index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  result.background = index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  result.bold = cell.attrs.bold != 0;
  result.reverse = cell.attrs.reverse != 0;
  result.blink = cell.attrs.blink != 0;
  return result;
}

PtySession::Cursor PtySession::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->terminal), &position);
  // The position comes from libvterm now, the other three from what set_property() last recorded.
  return {position.row + 1, position.col + 1, cursor_visible_, cursor_block_, cursor_blinking_};
}

bool PtySession::cursor_on_the_line_below() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(emulator_->terminal, &rows, &columns);
  int last_shown = 0;
  for (int row = 1; row <= rows; ++row) {
    if (!row_text(row).empty()) {
      last_shown = row;
    }
  }
  const Cursor now = cursor();
  // With text down to row 3, the cursor must be at row 4, column 1. On a blank screen last_shown
  // stays 0, so row 1, column 1 counts.
  return now.row == last_shown + 1 && now.column == 1;
}

std::string PtySession::ask(std::string_view query) {
  // Keys may already be waiting. With 3 bytes queued, the answer starts at byte 3, and cutting
  // back to 3 leaves the keys alone and keeps the answer from the program.
  const std::size_t before = to_send_.size();
  vterm_input_write(emulator_->terminal, query.data(), query.size());
  std::string answer = to_send_.substr(before);
  to_send_.resize(before);
  return answer;
}

termios PtySession::modes() const {
  termios modes{};
  // The test keeps no slave descriptor, so one is opened for a moment. O_NOCTTY keeps it from
  // becoming the test's controlling terminal. If it cannot be opened, the modes come back all
  // zero.
  const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    tcgetattr(slave, &modes);
    close(slave);
  }
  return modes;
}

bool PtySession::terminal_restored() const {
  const termios now = modes();
  const termios& before = modes_at_start_;
  // Compared field by field, since a termios may also hold bytes that are no part of these
  // settings.
  const bool modes_as_before =
      now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
      now.c_cflag == before.c_cflag && now.c_lflag == before.c_lflag &&
      std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before.c_cc)) &&
      cfgetispeed(&now) == cfgetispeed(&before) && cfgetospeed(&now) == cfgetospeed(&before);
  return modes_as_before && !alternate_screen_ && cursor_visible_ && cursor_block_ &&
         !cursor_blinking_;
}

bool keys_raw(const termios& modes) {
  // ISIG stays on for Ctrl+Z (0x1a), so the interrupt and quit characters have to be disabled one
  // by one to arrive as bytes.
  return (modes.c_lflag & (ECHO | ICANON | IEXTEN)) == 0 &&
         (modes.c_lflag & (ISIG | NOFLSH)) == (ISIG | NOFLSH) &&
         modes.c_cc[VINTR] == _POSIX_VDISABLE && modes.c_cc[VQUIT] == _POSIX_VDISABLE &&
         modes.c_cc[VSUSP] == '\x1a' && (modes.c_iflag & (IXON | ICRNL)) == 0;
}

namespace {

// The number that follows a name ("VmRSS:") at the start of a line of a file in /proc/PID; 0
// when none does.
long long process_figure(pid_t pid, const char* file, std::string_view wanted) {
  std::ifstream figures("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(figures, line)) {
    std::istringstream fields(line);
    std::string name;
    long long value = 0;
    // "VmRSS:   5120 kB" gives the name "VmRSS:" and the value 5120, so the wanted name must
    // include its colon. A process or file that cannot be read gives no lines, and so 0.
    fields >> name >> value;
    if (name == wanted) {
      return value;
    }
  }
  return 0;
}

}  // namespace

PtySession::Memory PtySession::memory() const {
  return {static_cast<long>(process_figure(pid_, "status", "VmRSS:")),
          static_cast<long>(process_figure(pid_, "status", "VmHWM:"))};
}

std::uint64_t PtySession::writes() const {
  // Counts calls, not bytes: one write of 4000 bytes adds 1.
  return static_cast<std::uint64_t>(process_figure(pid_, "io", "syscw:"));
}

std::vector<std::string> unpaced_and_measured(std::vector<std::string> environment) {
  environment.push_back("TRIMBENCH_PACE=0");
  // A whole "ASAN_OPTIONS=..." entry, which Exec then merges with the test's own options.
  environment.push_back(no_quarantine);
  return environment;
}

std::string repeated(std::string_view unit, int times) {
  std::string text;
  for (int time = 0; time < times; ++time) {
    text += unit;
  }
  return text;
}

bool exited_with(std::optional<int> status, int code) {
  // A program ended by a signal never matches, whatever the code, and neither does a missing
  // status.
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

PipeRun run_with_pipes(const std::string& program, std::vector<std::string> environment,
                       std::string_view input, std::vector<std::string> arguments,
                       const std::string& output_path) {
  Exec exec(program, std::move(environment), std::move(arguments));
  std::array<int, 2> to_child{};
  std::array<int, 2> from_child{};
  std::array<int, 2> errors_from_child{};
  // Without O_CLOEXEC the program would hold the writing end of its own input and never see that
  // input end.
  if (pipe2(to_child.data(), O_CLOEXEC) != 0 || pipe2(from_child.data(), O_CLOEXEC) != 0 ||
      pipe2(errors_from_child.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const int output_file =
      output_path.empty() ? -1 : open(output_path.c_str(), O_WRONLY | O_CLOEXEC);
  if (!output_path.empty() && output_file < 0) {
    throw std::runtime_error("cannot open " + output_path);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], STDIN_FILENO);
    // With a file in its place, the output pipe has no writer left once the program runs, so
    // run.output stays empty.
    dup2(output_file >= 0 ? output_file : from_child[1], STDOUT_FILENO);
    dup2(errors_from_child[1], STDERR_FILENO);
    exec.run();
  }
  close(to_child[0]);
  close(from_child[1]);
  close(errors_from_child[1]);
  if (output_file >= 0) {
    close(output_file);
  }
  // A program that ends before reading all its input must not end this one.
  struct sigaction ignore_pipe {};
  // Set after the fork, since an ignored signal would stay ignored in the program across execve.
  ignore_pipe.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGPIPE, &ignore_pipe, &previous);
  while (!input.empty()) {
    const ssize_t n = write(to_child[1], input.data(), input.size());
    if (n <= 0) {
      break;
    }
    input.remove_prefix(static_cast<std::size_t>(n));
  }
  // This is how the program sees the end of its input.
  close(to_child[1]);
  PipeRun run;
  std::array<pollfd, 2> outputs = {{{from_child[0], POLLIN, 0}, {errors_from_child[0], POLLIN, 0}}};
  std::array<std::string*, 2> texts = {&run.output, &run.errors};
  std::array<char, 4096> bytes;
  // Both pipes are read in turns, so a program that fills one while the other is quiet is not held
  // up. Each descriptor becomes -1 at its end, and the loop is over when both are.
  while (outputs[0].fd >= 0 || outputs[1].fd >= 0) {
    if (poll(outputs.data(), outputs.size(), -1) < 0 && errno != EINTR) {
      break;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i].fd < 0 || outputs[i].revents == 0) {
        continue;
      }
      const ssize_t n = read(outputs[i].fd, bytes.data(), bytes.size());
      if (n > 0) {
        texts[i]->append(bytes.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(outputs[i].fd);
        outputs[i].fd = -1;
      }
    }
  }
  waitpid(pid, &run.status, 0);
  // The setting holds for the whole process, so the caller gets its own back.
  sigaction(SIGPIPE, &previous, nullptr);
  return run;
}

}  // namespace trimbench::testing
