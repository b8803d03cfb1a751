#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "console/key.h"
#include "terminal/type_ahead.h"

namespace trimbench {

// Turns the bytes a terminal or a pipe sends into PC keys, kept in a bounded type-ahead. The caller
// tells the time, so an Esc that stands alone is told from the start of a sequence without a clock
// in here.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds escape_wait{50};

  // How many bytes feed() takes now. A byte gives at most one key, so whatever is taken fits;
  // the rest stays with the writer until keys are read.
  std::size_t room() const;
  // Takes bytes that arrived at the given time, up to room(); returns how many it took.
  std::size_t feed(std::span<const std::uint8_t> bytes, Clock::time_point now);
  // No byte will follow: a pending Esc is a key at once.
  void end_input();

  std::optional<Key> next_key(Clock::time_point now);
  // When a pending Esc turns into a key of its own, if one is pending.
  std::optional<Clock::time_point> deadline() const;
  // A whole key waits to be taken.
  bool has_key() const { return keys_.size() > 0; }
  // The input has ended and every key of it has been taken.
  bool exhausted() const { return ended_ && keys_.size() == 0; }
  void discard();

 private:
  // A terminal string (OSC, DCS, APC, PM, SOS) runs to its terminator; ESC P and ESC X may also
  // be Alt+P and Alt+X, told apart by what follows. A mouse report is CSI M and three bytes.
  enum class State {
    ground,
    escape,
    csi,
    ss3,
    linux_function,
    utf8,
    string_or_alt,
    string,
    string_escape,
    mouse
  };

  void take(std::uint8_t byte);
  void take_ground(std::uint8_t byte);
  void take_escape(std::uint8_t byte);
  void take_linux_function(std::uint8_t byte);
  void take_string(std::uint8_t byte);
  void take_string_escape(std::uint8_t byte);
  void take_continuation(std::uint8_t byte);
  void take_parameter(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte);
  void finish_ss3(std::uint8_t final_byte);
  void resolve_pending();
  void push(Key key);
  bool pending() const { return state_ != State::ground; }

  TypeAhead keys_;

  State state_ = State::ground;
  std::array<char, 16> parameters_{};
  std::size_t parameter_length_ = 0;
  bool malformed_ = false;
  char32_t code_point_ = 0;
  char32_t smallest_ = 0;  // below this the encoding was longer than needed
  int continuations_ = 0;
  bool after_carriage_return_ = false;
  std::uint8_t string_letter_ = 0;  // P or X, which alone is Alt with that letter
  int mouse_bytes_left_ = 0;

  Clock::time_point last_byte_{};
  bool ended_ = false;
};

}  // namespace trimbench
