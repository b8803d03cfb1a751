/*
 * Runs benchmeter as a child process for tests and talks to it line by line over pipes. Process
 * starts the program with its home and data folders pointed at the test's own, and LineReader cuts
 * its output into lines under a time limit. ServedMeter first takes one line of output for each
 * place it asked for; after that, each control line sent takes the next line as its answer, so
 * output must be read in the order it comes.
 */
#include "benchmeter/testing/served_meter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "bench/board_model.h"

extern char** environ;

namespace trimbench::testing {

using Clock = std::chrono::steady_clock;

// Gives a buffered line first, without its newline, and waits only when none is complete. The
// deadline covers the whole line, so bytes that trickle in do not extend it. On a timeout, the end
// of the output or a failed read it gives nullopt, and an unfinished line stays in pending_ for
// rest().
std::optional<std::string> LineReader::line() {
  const Clock::time_point deadline = Clock::now() + meter_patience;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as no time at all.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd wanted{descriptor_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    std::array<char, 4096> bytes;
    const ssize_t got = ::read(descriptor_, bytes.data(), bytes.size());
    if (got <= 0) {
      return std::nullopt;
    }
    pending_.append(bytes.data(), static_cast<std::size_t>(got));
  }
}

// Also stops when the patience runs out, so it suits a program that has ended or is about to.
std::string LineReader::rest() {
  std::string all;
  while (const std::optional<std::string> next = line()) {
    all += *next + "\n";
  }
  return all + pending_;
}

Process::Process(const std::string& program, std::vector<std::string> arguments,
                 const TempDir& home) {
  std::vector<std::string> environment;
  // The inherited values are dropped rather than followed by new ones, as with duplicates it would
  // be open which one the child finds.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (!text.starts_with("XDG_RUNTIME_DIR=") && !text.starts_with("XDG_DATA_HOME=") &&
        !text.starts_with("XDG_CONFIG_HOME=") && !text.starts_with("HOME=")) {
      environment.emplace_back(text);
    }
  }
  environment.push_back("XDG_RUNTIME_DIR=" + home.path());
  environment.push_back("XDG_DATA_HOME=" + home.path());
  environment.push_back("XDG_CONFIG_HOME=" + home.path());
  environment.push_back("HOME=" + home.path());
  std::array<int, 2> input{};
  std::array<int, 2> output{};
  // The child keeps only the copies that dup2 makes, which do not carry the close-on-exec flag.
  // Otherwise it would hold the write end of its own input and never see that input end.
  EXPECT_EQ(::pipe2(input.data(), O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(output.data(), O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  arguments.insert(arguments.begin(), program);
  // These pointers reach into the strings of arguments, which must not change or move before the
  // spawn. The list ends with a null pointer, as does envp.
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  // The child's ends are closed here next; while the test held the output's write end, its reader
  // would never see the end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  input_ = input[1];
  output_ = output[0];
  reader_.emplace(output_);
}

Process::~Process() {
  // After wait() the pid is -1, and kill with -1 would signal every process the test may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait();
  }
  ::close(input_);
  ::close(output_);
}

// Returns void because ASSERT_EQ needs that; a partial write fails the test.
void Process::write_line(const std::string& line) {
  const std::string text = line + "\n";
  ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Blocks without a time limit and gives the raw status, to be taken apart with WIFEXITED and the
// like. Call it once at most.
int Process::wait() {
  int status = 0;
  EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  return status;
}

namespace {

std::vector<std::string> meter_arguments(const std::vector<std::string>& places, Board board) {
  std::vector<std::string> list{"--board", std::string(traits_of(board).key)};
  for (const std::string& place : places) {
    list.push_back("--serve");
    list.push_back(place);
  }
  return list;
}

}  // namespace

// The lines are taken in the order of the places, so place(i) belongs to places[i]. With port 0
// this line is how the test learns the port.
ServedMeter::ServedMeter(const TempDir& home, Board board, const std::vector<std::string>& places)
    : meter_(BENCHMETER_PATH, meter_arguments(places, board), home) {
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::optional<std::string> line = meter_.output().line();
    EXPECT_TRUE(line) << "benchmeter told no place it serves";
    if (line) {
      // The place is the last word; in a line without a space, npos + 1 wraps to 0 and the whole
      // line is taken.
      places_.push_back(line->substr(line->rfind(' ') + 1));
    }
  }
}

// An earlier line left unread would be taken for the answer.
std::string ServedMeter::control(const std::string& line) {
  meter_.write_line(line);
  return said();
}

std::string ServedMeter::said() {
  return meter_.output().line().value_or("(nothing)");
}

}  // namespace trimbench::testing
