#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "benchmeter/meter_faults.h"
#include "benchmeter/scpi_instrument.h"
#include "meters/meter_address.h"
#include "ports/descriptor.h"

namespace trimbench {

// A pseudo-terminal of the server's own, whose other side a client opens as a serial line.
struct PseudoTerminal {};

// Where the simulated meter serves: a TCP address (port 0 for any free one), a serial line, or
// "pty".
using ServePlace = std::variant<TcpAddress, SerialAddress, PseudoTerminal>;

// Reads a place as --serve gives it; throws MeterError with one line.
ServePlace parse_serve_place(std::string_view text);

// Serves one ScpiInstrument over TCP connections and serial lines, one line of commands at a
// time, each reply in one write, ending in LF on TCP and CR LF on a serial line as a 34401A's
// RS-232 does. Its faults are switched by control lines that come on a descriptor of its own.
class MeterServer {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens every place; throws MeterError with one line when one cannot be opened.
  MeterServer(ScpiInstrument& instrument, const std::vector<ServePlace>& places);

  // The places served, as a client names them: a TCP port that was left to the kernel as it
  // chose it, a pseudo-terminal by the path of its other side.
  const std::vector<std::string>& served() const { return served_; }

  // Serves until the process ends, taking control lines from control (until its end) and telling
  // on out what each changed, on errors what was wrong with one. Throws MeterError when it cannot
  // go on.
  [[noreturn]] void run(int control, std::FILE* out, std::FILE* errors);

 private:
  struct Piece {
    Clock::time_point due;
    std::string bytes;
    bool endless = false;  // sent again and again, never done
  };

  struct Session {
    Session(Descriptor stream_taken, bool is_socket)
        : stream(std::move(stream_taken)), socket(is_socket) {}

    Descriptor stream;
    bool socket;
    std::string input;
    bool skipping = false;  // the rest of a line too long to take
    // Lines taken and not yet answered, the first waiting out its trigger delay until due.
    std::deque<std::string> waiting;
    std::optional<Clock::time_point> waiting_due;
    std::deque<Piece> output;
    std::size_t queued = 0;
    bool closing = false;
  };

  void accept_on(int listener);
  void take_input(Session& session, Clock::time_point now);
  // Answers the waiting lines in turn, each once its trigger delay has passed.
  void answer_waiting(Session& session, Clock::time_point now);
  void answer_line(Session& session, std::string_view line, Clock::time_point now);
  void queue_reply(Session& session, std::string reply, Clock::time_point now);
  void send_due(Session& session, Clock::time_point now);
  void take_control(int control, std::FILE* out, std::FILE* errors);
  static void refuse_long_control(std::FILE* errors);

  ScpiInstrument& instrument_;
  std::vector<Descriptor> listeners_;
  std::vector<Descriptor> held_;  // the other side of each pseudo-terminal, kept from hanging up
  std::vector<Session> sessions_;
  std::vector<std::string> served_;
  MeterFaults faults_;
  std::string control_input_;
  bool control_skipping_ = false;  // the rest of a line too long to take
  bool control_open_ = true;
};

}  // namespace trimbench
