#include "terminal/testing/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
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
#include <memory>
#include <stdexcept>
#include <system_error>

#include "console/glyphs.h"

namespace trimbench::testing {

// A runtime folder of the program's own, so that programs run side by side by parallel tests
// never share a simulated bench. Removed with everything in it at the end.
class PrivateRuntime {
 public:
  PrivateRuntime() {
    const char* root = std::getenv("TMPDIR");
    std::string name = root != nullptr && *root != '\0' ? root : "/tmp";
    name += "/trimbench-runtime-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = name;
  }
  ~PrivateRuntime() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateRuntime(const PrivateRuntime&) = delete;
  PrivateRuntime& operator=(const PrivateRuntime&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

namespace {

constexpr std::string_view sanitizer_settings[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

bool sets(const std::vector<std::string>& environment, std::string_view name) {
  return std::any_of(environment.begin(), environment.end(), [name](const std::string& variable) {
    return variable.starts_with(name) && variable.size() > name.size() &&
           variable[name.size()] == '=';
  });
}

// What execve needs, built before fork so the child only calls what is safe there.
struct Exec {
  Exec(const std::string& program, std::vector<std::string> environment,
       std::vector<std::string> arguments)
      : strings(std::move(environment)), argument_strings(std::move(arguments)) {
    for (const std::string_view name : sanitizer_settings) {
      if (const char* value = std::getenv(std::string(name).c_str())) {
        strings.push_back(std::string(name) + "=" + value);
      }
    }
    if (!sets(strings, "XDG_RUNTIME_DIR")) {
      runtime = std::make_unique<PrivateRuntime>();
      strings.push_back("XDG_RUNTIME_DIR=" + runtime->path());
    }
    for (std::string& variable : strings) {
      env.push_back(variable.data());
    }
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
    _exit(127);
  }

  std::unique_ptr<PrivateRuntime> runtime;
  std::vector<std::string> strings;
  std::vector<std::string> argument_strings;
  std::vector<char*> env;
  std::string path;
  std::vector<char*> argv;
};

void close_on_exec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

winsize window(int rows, int columns) {
  return {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
}

int milliseconds_left(PtySession::Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - PtySession::Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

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
    vterm_screen_reset(screen, 1);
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
        session.cursor_block_ = value->number == VTERM_PROP_CURSORSHAPE_BLOCK;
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

  // Replies of the terminal to the program's queries go back to the program.
  static void answer(const char* bytes, std::size_t length, void* user) {
    const int master = static_cast<PtySession*>(user)->master_;
    while (length > 0) {
      const ssize_t n = write(master, bytes, length);
      if (n <= 0) {
        return;
      }
      bytes += n;
      length -= static_cast<std::size_t>(n);
    }
  }

  VTerm* terminal;
  VTermScreen* screen;
  VTermScreenCallbacks callbacks{};
};

PtySession::PtySession(const std::string& program, std::vector<std::string> environment, int rows,
                       int columns, std::vector<std::string> arguments,
                       const Redirection& redirection) {
  Exec exec(program, std::move(environment), std::move(arguments));
  runtime_ = std::move(exec.runtime);
  winsize size = window(rows, columns);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  close_on_exec(master_);
  close_on_exec(slave);
  emulator_ = new Emulator(*this, rows, columns);
  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (redirection.output >= 0) {
      dup2(redirection.output, STDOUT_FILENO);
    }
    for (const int fd : redirection.closed) {
      close(fd);
    }
    exec.run();
  }
  // Only the child holds the terminal now, so its end shows as a hang-up here.
  close(slave);
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
}

PtySession::~PtySession() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  delete emulator_;
  close(master_);
}

void PtySession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::resize(int rows, int columns) {
  vterm_set_size(emulator_->terminal, rows, columns);
  const winsize size = window(rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::forget_screen() {
  constexpr std::string_view erase = "\x1b[H\x1b[2J";
  vterm_input_write(emulator_->terminal, erase.data(), erase.size());
  vterm_screen_flush_damage(emulator_->screen);
}

void PtySession::signal(int signal_number) {
  kill(pid_, signal_number);
}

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
    hung_up_ = errno != EINTR && errno != EAGAIN;
    return false;
  }
  received_.append(bytes.data(), static_cast<std::size_t>(n));
  vterm_input_write(emulator_->terminal, bytes.data(), static_cast<std::size_t>(n));
  vterm_screen_flush_damage(emulator_->screen);
  return true;
}

bool PtySession::wait_until(const std::function<bool()>& condition, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (Clock::now() >= deadline || hung_up_) {
      return condition();
    }
    read_output(deadline - Clock::now());
  }
}

bool PtySession::wait_for_text(int row, std::string_view text, Clock::duration wait) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, wait);
}

void PtySession::read_until(Clock::time_point deadline) {
  while (Clock::now() < deadline && !hung_up_) {
    read_output(deadline - Clock::now());
  }
}

std::optional<int> PtySession::wait_exit(Clock::duration wait) {
  if (status_) {
    return status_;
  }
  // Everything the program wrote comes before its hang-up.
  const auto deadline = Clock::now() + wait;
  while (!hung_up_ && Clock::now() < deadline) {
    read_output(deadline - Clock::now());
  }
  const auto process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (process < 0) {
    return std::nullopt;
  }
  pollfd ended{process, POLLIN, 0};
  const bool done = poll(&ended, 1, milliseconds_left(deadline)) == 1;
  close(process);
  int status = 0;
  if (done && waitpid(pid_, &status, 0) == pid_) {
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
  vterm_screen_get_cell(emulator_->screen, {row - 1, column - 1}, &cell);
  Cell result;
  if (cell.chars[0] == 0) {
    result.text.push_back(' ');
  }
  for (std::size_t i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    append_utf8(result.text, cell.chars[i]);
  }
  const auto index = [](const VTermColor& colour, bool default_colour) {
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
  return {position.row + 1, position.col + 1, cursor_visible_, cursor_block_};
}

termios PtySession::modes() const {
  termios modes{};
  const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    tcgetattr(slave, &modes);
    close(slave);
  }
  return modes;
}

bool PtySession::terminal_restored() const {
  const termios restored = modes();
  return (restored.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG) &&
         (restored.c_iflag & (IXON | ICRNL)) == (IXON | ICRNL) && (restored.c_oflag & ONLCR) != 0 &&
         !alternate_screen_ && cursor_visible_;
}

bool exited_with(std::optional<int> status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

PipeRun run_with_pipes(const std::string& program, std::vector<std::string> environment,
                       std::string_view input, std::vector<std::string> arguments,
                       const std::string& output_path) {
  Exec exec(program, std::move(environment), std::move(arguments));
  std::array<int, 2> to_child{};
  std::array<int, 2> from_child{};
  std::array<int, 2> errors_from_child{};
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
  close(to_child[1]);
  PipeRun run;
  std::array<pollfd, 2> outputs = {{{from_child[0], POLLIN, 0}, {errors_from_child[0], POLLIN, 0}}};
  std::array<std::string*, 2> texts = {&run.output, &run.errors};
  std::array<char, 4096> bytes;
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
  sigaction(SIGPIPE, &previous, nullptr);
  return run;
}

}  // namespace trimbench::testing
