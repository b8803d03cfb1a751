#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ports/port_map.h"
#include "ports/testing/temp_dir.h"

namespace trimbench::testing {

// Generous, for slow and sanitized builds; every wait ends as soon as what it waits for comes.
inline constexpr std::chrono::seconds meter_patience{20};

// The lines a descriptor gives, each waited for within the patience.
class LineReader {
 public:
  explicit LineReader(int descriptor) : descriptor_(descriptor) {}

  std::optional<std::string> line();
  // Everything up to the end.
  std::string rest();

 private:
  int descriptor_;
  std::string pending_;
};

// A program run on the test's own runtime and data folders, its standard input a pipe from the
// test and its standard output and errors a pipe to it; ended when it goes.
class Process {
 public:
  Process(const std::string& program, std::vector<std::string> arguments, const TempDir& home);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  LineReader& output() { return *reader_; }
  void write_line(const std::string& line);
  int wait();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::optional<LineReader> reader_;
};

// benchmeter serving the board's simulated bench in the test's runtime folder, at the places
// given (port 0 lets the kernel choose), each of which it tells as a client names it.
class ServedMeter {
 public:
  ServedMeter(const TempDir& home, Board board,
              const std::vector<std::string>& places = {"tcp-raw/127.0.0.1/0"});

  const std::string& place(std::size_t i = 0) const { return places_.at(i); }
  // Switches a fault and gives the line the meter answers with.
  std::string control(const std::string& line);
  // The next line the meter tells.
  std::string said();
  Process& process() { return meter_; }

 private:
  Process meter_;
  std::vector<std::string> places_;
};

}  // namespace trimbench::testing
