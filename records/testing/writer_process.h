#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace trimbench::testing {

// The tests' writer program running: records_writer LOCATION WRITER SESSIONS STATES. Its
// standard output is read line by line, one line after each commit; killed at the end if it is
// still running.
class WriterProcess {
 public:
  WriterProcess(const std::string& program, const std::string& location, int writer, int sessions,
                int states);
  ~WriterProcess();
  WriterProcess(const WriterProcess&) = delete;
  WriterProcess& operator=(const WriterProcess&) = delete;

  // The next line, none once the writer has closed its output.
  std::optional<std::string> next_line();
  void kill();  // SIGKILL, and waits for it
  int wait();   // its exit status; -1 when a signal ended it

 private:
  pid_t pid_;
  int output_;
  std::string buffered_;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace trimbench::testing
