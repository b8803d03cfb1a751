/*
 * Starts the writer program with its standard output tied to a pipe and hands that output over
 * line by line. Asking for a line blocks until a whole one has come, so a test can act at a known
 * point, such as after a certain commit. The child is reaped once, and its status is kept for
 * later calls.
 */
#include "records/testing/writer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace trimbench::testing {

WriterProcess::WriterProcess(const std::string& program, const std::string& location, int writer,
                             int sessions, int states) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 1 does not carry close-on-exec, so it alone survives into the program;
  // both original pipe ends close there.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  std::vector<std::string> arguments{program, location, std::to_string(writer),
                                     std::to_string(sessions), std::to_string(states)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const int result = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  // The destructor does not run when the constructor throws, so the read end has to be closed
  // here.
  if (result != 0) {
    ::close(pipe_ends[0]);
    throw std::runtime_error("cannot start " + program);
  }
  output_ = pipe_ends[0];
}

WriterProcess::~WriterProcess() {
  if (!waited_) {
    kill();
  }
  ::close(output_);
}

std::optional<std::string> WriterProcess::next_line() {
  for (;;) {
    // One read may bring several lines, so the buffer is searched first: "open\nsession 1\n" gives
    // "open" now and "session 1" at the next call without reading.
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    char bytes[256];
    const ssize_t got = ::read(output_, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Text without a final newline is not returned, so a line cut short by a kill is not taken for
    // a whole one.
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(bytes, static_cast<std::size_t>(got));
  }
}

void WriterProcess::kill() {
  // Once the child is reaped its process number may be given to another process, so no signal is
  // sent then.
  if (!waited_) {
    ::kill(pid_, SIGKILL);
  }
  wait();
}

int WriterProcess::wait() {
  if (!waited_) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

}  // namespace trimbench::testing
