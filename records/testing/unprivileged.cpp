/*
 * Runs a function or a program in a forked child that gives up root for the user nobody, while the
 * parent keeps its own identity. Without root there is no user to switch to, and the same calls
 * run as the current one. Both runners wait for the child to end: one brings a string back through
 * a pipe, the other tells only whether the program succeeded.
 */
#include "records/testing/unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace trimbench::testing {

namespace {

void become_unprivileged() {
  if (const std::optional<TestUser> user = unprivileged_user()) {
    // The order matters: setgroups and setgid need root, which setuid gives up for good. If a step
    // fails the child ends, so the work never runs with root's rights by mistake.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0) {
      ::_exit(126);
    }
  }
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  return status;
}

}  // namespace

std::optional<TestUser> unprivileged_user() {
  if (::geteuid() != 0) {
    return std::nullopt;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    throw std::runtime_error("running as root, and there is no user nobody to run tests as");
  }
  return TestUser{nobody->pw_uid, nobody->pw_gid};
}

void give_to_unprivileged(const std::string& path) {
  if (const std::optional<TestUser> user = unprivileged_user()) {
    if (::chown(path.c_str(), user->uid, user->gid) != 0) {
      throw std::runtime_error("cannot hand " + path + " to nobody");
    }
  }
}

std::string in_unprivileged_child(const std::function<std::string()>& work) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  // The child leaves through _exit, so it neither flushes stdio buffers copied from the parent nor
  // runs the parent's exit handlers.
  if (child == 0) {
    ::close(pipe_ends[0]);
    become_unprivileged();
    const std::string answer = work();
    const bool written =
        ::write(pipe_ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string answer;
  char buffer[4096];
  // Reading comes before waiting, since a child whose answer is larger than the pipe's capacity
  // would block in write and never exit. The parent has closed its own write end, so read gives 0
  // once the child's end is closed.
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  const int status = wait_for(child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "child failed";
}

bool run_unprivileged(const std::vector<std::string>& arguments, const std::string& log) {
  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // Opened before root is given up, so the log may lie where nobody could not create it. The
    // extra descriptor closes at exec, while the copies on 1 and 2 stay open.
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) {
      ::_exit(126);
    }
    become_unprivileged();
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const int status = wait_for(child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace trimbench::testing
