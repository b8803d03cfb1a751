#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ports/bus.h"

namespace trimbench {

// The file a trace goes to, opened for appending and created with mode 0600. It must be a
// regular file, or a pipe or FIFO that has a reader; a symbolic link as its last component is
// not followed, and /dev/fd/N names the program's own descriptor N. Throws StartRefusal, naming
// the file and the reason, when it is refused or cannot be opened.
class TraceFile {
 public:
  explicit TraceFile(const std::string& path);
  ~TraceFile();
  TraceFile(TraceFile&& other) noexcept;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  TraceFile& operator=(TraceFile&&) = delete;

  int fd() const { return fd_; }
  const std::string& shown() const { return shown_; }  // the path as a message shows it

 private:
  std::string shown_;
  int fd_;
};

// Forwards every access to the inner bus and appends it to a file as "w PORT VALUE" or
// "r PORT VALUE", the byte actually written or read. Lines gather in memory and go out on
// flush(), which the program calls whenever it is about to wait (before every poll, line
// input and sleep) and at its end, and by themselves once the oldest is 0.1 s old or enough
// have gathered.
class TracingBus : public Bus {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds longest_wait{100};

  // Lines not flushed when it is destroyed are lost, so the owner flushes first.
  TracingBus(TraceFile file, std::unique_ptr<Bus> inner,
             std::function<Clock::time_point()> clock = Clock::now);
  TracingBus(const TracingBus&) = delete;
  TracingBus& operator=(const TracingBus&) = delete;

  // Throws what flush() throws when the lines have to go out.
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

  // Writes out every line made so far. A trace that lost lines could not be trusted, so a
  // failed write throws RunFailure naming the file and the error.
  void flush();
  // The same on the way out of a signal handler: async-signal-safe, and silent, since nothing
  // can be done about a failure there.
  void flush_in_signal_handler() noexcept;

 private:
  static constexpr std::size_t buffer_size = 64 * 1024;
  static constexpr std::size_t longest_line = 16;

  void record(char direction, std::uint16_t port, std::uint8_t value);

  std::unique_ptr<Bus> inner_;
  TraceFile file_;
  std::function<Clock::time_point()> clock_;
  Clock::time_point oldest_{};  // when the first line waiting was made
  // Whole lines only up to `waiting_`, so a signal handler may write them out at any moment.
  std::array<char, buffer_size> buffer_{};
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace trimbench
