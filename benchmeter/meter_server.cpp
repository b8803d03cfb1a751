/*
 * Serves one instrument to many clients over TCP, serial lines and pseudo-terminals, from a single
 * thread around poll. Bytes read become whole lines in a session's waiting queue; each line is
 * answered when its delay is over, and the reply, bent by the faults in force, goes into the
 * output queue as pieces with a due time. Control lines change the faults while this runs. The
 * sessions share the instrument, its error queue and the faults. A session that ends is only
 * marked closing and is erased at one point of the loop, so indexes stay true between poll and the
 * reading of its results.
 */
#include "benchmeter/meter_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "meters/meter_error.h"
#include "meters/reply_lines.h"
#include "meters/serial_line.h"
#include "text/failure.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

using Clock = MeterServer::Clock;

// Caps the TCP sessions open at once and is also the backlog given to listen. Serial lines and
// pseudo-terminals do not count.
constexpr std::size_t most_sessions = 8;
// Past this much output waiting, a session's commands wait too, so a client that asks and never
// reads costs no more.
constexpr std::size_t most_queued = 64 * 1024;
// Of the lines taken that wait for their turn: past it a client is read no more until they are
// answered, as a meter's input buffer fills.
constexpr std::size_t most_waiting = 64;
// Small enough that nearly any reply is cut, so a client must put its lines together from several
// reads.
constexpr std::size_t split_piece = 3;
constexpr auto split_pause = std::chrono::milliseconds(5);
// Bytes of no meaning, none of them an end of line.
constexpr std::string_view garbage = "\x7f#\x01~?\xff@!";
constexpr std::size_t endless_piece = 4096;
// What a line of the control may hold; a longer one is refused whole.
constexpr std::size_t longest_control = 4096;

// Reads errno, so it has to come right after the call that failed. getaddrinfo and getnameinfo
// report by their return value instead, and their failures are thrown without it.
[[noreturn]] void fail(const std::string& what) {
  throw MeterError(what + ": " + std::strerror(errno));
}

Descriptor listen_on(const TcpAddress& tcp, std::string& served) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // With AI_NUMERICHOST a host name is refused at once instead of being looked up, which could
  // block.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string name = "tcp-raw/" + tcp.host + "/" + tcp.port;
  const int lookup = ::getaddrinfo(tcp.host.c_str(), tcp.port.c_str(), &hints, &found);
  if (lookup != 0) {
    throw MeterError("cannot serve on " + name + ": the host must be an IP address (" +
                     ::gai_strerror(lookup) + ")");
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
  // Only the first address found is used. The listener is non-blocking because a client may go
  // between poll and accept4, which would otherwise wait for the next one and hold up every
  // session.
  Descriptor listener(
      ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener.valid()) {
    fail("cannot make a socket for " + name);
  }
  const int on = 1;
  // Lets the meter be started again on the same port while connections of the last run are still
  // in TIME_WAIT.
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    fail("cannot set SO_REUSEADDR for " + name);
  }
  if (::bind(listener.get(), found->ai_addr, found->ai_addrlen) != 0) {
    fail("cannot serve on " + name);
  }
  if (::listen(listener.get(), static_cast<int>(most_sessions)) != 0) {
    fail("cannot listen on " + name);
  }
  // Asks for the port really bound: with port 0 the system picks one, and served must name that
  // one for clients to find it.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    fail("cannot tell the port of " + name);
  }
  std::array<char, NI_MAXSERV> port{};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&bound), size, nullptr, 0, port.data(), port.size(),
                    NI_NUMERICSERV) != 0) {
    throw MeterError("cannot tell the port of " + name);
  }
  served = "tcp-raw/" + tcp.host + "/" + port.data();
  return listener;
}

// The pseudo-terminal's own side, with its other side held open so that a client's going never
// hangs it up; served names the other side as a serial address.
Descriptor open_pseudo_terminal(Descriptor& held, std::string& served) {
  Descriptor own(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!own.valid()) {
    fail("cannot make a pseudo-terminal");
  }
  // Both must succeed before the other side can be opened below.
  if (::grantpt(own.get()) != 0 || ::unlockpt(own.get()) != 0) {
    fail("cannot open the pseudo-terminal's other side");
  }
  std::array<char, 128> path{};
  if (::ptsname_r(own.get(), path.data(), path.size()) != 0) {
    fail("cannot name the pseudo-terminal's other side");
  }
  // The rate is there because a serial address needs one; a pseudo-terminal has no wire that it
  // could slow down.
  const SerialAddress other{path.data(), 9600};
  held = open_serial_line(other);
  served = address_text(other);
  return own;
}

}  // namespace

// "pty" is tested before the address parser sees the text. An address that parses but is neither
// TCP nor serial ends in the same refusal as the last resort.
ServePlace parse_serve_place(std::string_view text) {
  if (text == "pty") {
    return PseudoTerminal{};
  }
  const MeterAddress address = parse_meter_address(text, AddressUse::server);
  if (const auto* tcp = std::get_if<TcpAddress>(&address)) {
    return *tcp;
  }
  if (const auto* serial = std::get_if<SerialAddress>(&address)) {
    return *serial;
  }
  throw MeterError("cannot serve on \"" + printable(text) +
                   "\": give tcp-raw/ADDRESS/PORT, DEVICE:serialcomm=BAUD/8n1 or pty");
}

// A TCP place becomes a listener and gets sessions later, as clients come; a serial line or
// pseudo-terminal is one session from the start. served_ keeps the order of places. A place that
// cannot be opened throws, and no server comes to be.
MeterServer::MeterServer(ScpiInstrument& instrument, const std::vector<ServePlace>& places)
    : instrument_(instrument) {
  for (const ServePlace& place : places) {
    std::string served;
    if (const auto* tcp = std::get_if<TcpAddress>(&place)) {
      listeners_.push_back(listen_on(*tcp, served));
    } else if (const auto* serial = std::get_if<SerialAddress>(&place)) {
      sessions_.emplace_back(open_serial_line(*serial), false);
      served = address_text(*serial);
    } else {
      Descriptor held;
      sessions_.emplace_back(open_pseudo_terminal(held, served), false);
      held_.push_back(std::move(held));
    }
    served_.push_back(std::move(served));
  }
}

void MeterServer::accept_on(int listener) {
  Descriptor stream(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!stream.valid()) {
    // A client that went before it was taken, or no room for it now: the next one may do.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR ||
        errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      return;
    }
    fail("cannot take a connection");
  }
  const auto open = std::count_if(sessions_.begin(), sessions_.end(),
                                  [](const Session& session) { return session.socket; });
  // The connection is accepted first and then given up, so it does not stay in the backlog and
  // wake poll again and again.
  if (static_cast<std::size_t>(open) >= most_sessions) {
    return;
  }
  const int on = 1;
  // Without this the system may hold small writes back and join them, which would undo the pieces
  // of the split fault.
  if (::setsockopt(stream.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    fail("cannot set TCP_NODELAY on a connection");
  }
  sessions_.emplace_back(std::move(stream), true);
}

// Does one read and cuts it into lines. A line may be spread over many reads: session.input keeps
// its beginning, and session.skipping says that the line has already grown too long and the rest
// of it is to be thrown away.
void MeterServer::take_input(Session& session, Clock::time_point now) {
  std::array<char, 4096> bytes;
  const ssize_t got = ::read(session.stream.get(), bytes.data(), bytes.size());
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return;
  }
  // A TCP client may go at any time, which ends only its own session. A serial line is there for
  // the whole run, so losing it ends the server.
  if (got <= 0) {
    if (session.socket) {
      session.closing = true;
      return;
    }
    throw MeterError(got == 0
                         ? std::string("the serial line hung up")
                         : std::string("cannot read the serial line: ") + std::strerror(errno));
  }
  std::string_view rest(bytes.data(), static_cast<std::size_t>(got));
  while (!rest.empty() && !session.closing) {
    const std::size_t end = rest.find('\n');
    const std::string_view part = rest.substr(0, end);
    if (!session.skipping) {
      session.input.append(part);
    }
    // One byte more than a line may hold, for the CR that may end it.
    if (session.input.size() > longest_line + 1) {
      // Dropping the bytes now bounds the memory a line without end can take; the error waits for
      // its newline.
      session.input.clear();
      session.skipping = true;
    }
    if (end == std::string_view::npos) {
      return;
    }
    rest.remove_prefix(end + 1);
    const std::string line = std::exchange(session.input, {});
    // The second test catches a line of longest_line + 1 bytes whose last is no CR: it passed the
    // check above, which left room for one. Either way the line costs one error and is never
    // answered.
    if (session.skipping || without_cr(line).size() > longest_line) {
      session.skipping = false;
      instrument_.add_error(-100, "Command error");
      continue;
    }
    session.waiting.emplace_back(without_cr(line));
  }
  answer_waiting(session, now);
}

// Answers lines strictly in turn. waiting_due belongs to the first line alone and is set once, so
// calling this again does not start the delay anew. With two lines of 100 ms each, the second
// starts counting only when the first is answered.
void MeterServer::answer_waiting(Session& session, Clock::time_point now) {
  while (!session.waiting.empty() && !session.closing) {
    // The delay counts from when the meter comes to the line, as it stands by then.
    if (!session.waiting_due) {
      session.waiting_due = now + instrument_.delay_before(session.waiting.front());
    }
    if (*session.waiting_due > now) {
      return;
    }
    answer_line(session, session.waiting.front(), now);
    session.waiting.pop_front();
    // Cleared so that the next line gets a delay of its own.
    session.waiting_due.reset();
  }
}

void MeterServer::answer_line(Session& session, std::string_view line, Clock::time_point now) {
  // Silent comes before drop, so with both on the connection stays. In both cases the instrument
  // is not asked, and the command changes nothing in it.
  if (faults_.silent) {
    return;
  }
  if (faults_.drop) {
    // A serial line cannot be dropped; it is as dead as a cable pulled out.
    session.closing = session.socket;
    return;
  }
  std::optional<std::string> reply = instrument_.answer(line);
  if (reply) {
    queue_reply(session, std::move(*reply), now);
  }
}

void MeterServer::queue_reply(Session& session, std::string reply, Clock::time_point now) {
  // Replies go out in the order asked, whatever the faults were when each was asked.
  const Clock::time_point due = now + faults_.slow;
  if (faults_.endless) {
    // Endless wins over garbage and split. The piece is not counted in queued, since it never
    // leaves the queue; later replies of this session stay behind it, even after the faults are
    // back to normal.
    session.output.push_back({due, std::string(endless_piece, '9'), true});
    return;
  }
  std::string line = faults_.garbage ? std::string(garbage) : std::move(reply);
  // Garbage gets its line end too, so the client reads a whole line that makes no sense instead of
  // running into a timeout.
  line += session.socket ? "\n" : "\r\n";
  session.queued += line.size();
  if (!faults_.split) {
    session.output.push_back({due, std::move(line)});
    return;
  }
  // A reply "+1.5" to a TCP client is 5 bytes with its newline: "+1." goes at due and "5\n" 5 ms
  // later. queued was raised by the whole line, which the pieces add up to.
  Clock::time_point at = due;
  for (std::string_view rest = line; !rest.empty();
       rest.remove_prefix(std::min(split_piece, rest.size()))) {
    session.output.push_back({at, std::string(rest.substr(0, split_piece))});
    at += split_pause;
  }
}

// Looks only at the front piece, which keeps the order: a reply asked for under slow 300 holds
// back one asked for after normal, though the later one is due sooner.
void MeterServer::send_due(Session& session, Clock::time_point now) {
  while (!session.output.empty() && session.output.front().due <= now) {
    Piece& piece = session.output.front();
    const ssize_t sent =
        session.socket
            ? ::send(session.stream.get(), piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL)
            : ::write(session.stream.get(), piece.bytes.data(), piece.bytes.size());
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return;
      }
      if (!session.socket) {
        fail("cannot write to the serial line");
      }
      session.closing = true;
      return;
    }
    // The piece is one byte repeated, so it does not matter how much of it went out, and it stays
    // at the front.
    if (piece.endless) {
      continue;
    }
    const auto count = static_cast<std::size_t>(sent);
    session.queued -= count;
    // The rest keeps its due time, now past, which makes run ask poll for POLLOUT on this session.
    if (count < piece.bytes.size()) {
      piece.bytes.erase(0, count);
      return;
    }
    session.output.pop_front();
  }
}

// Gives the limit and not the line, whose beginning may already be thrown away.
void MeterServer::refuse_long_control(std::FILE* errors) {
  std::fprintf(errors, "benchmeter: a control line longer than %zu bytes is refused\n",
               longest_control);
}

// Reads once and handles each whole line it completes; an unfinished one stays in control_input_
// for the next call. A refused line is reported on errors and changes nothing, and the lines after
// it are still taken.
void MeterServer::take_control(int control, std::FILE* out, std::FILE* errors) {
  std::array<char, 1024> bytes;
  const ssize_t got = ::read(control, bytes.data(), bytes.size());
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
    return;
  }
  if (got <= 0) {
    // Without its control the meter goes on as it is.
    control_open_ = false;
    return;
  }
  control_input_.append(bytes.data(), static_cast<std::size_t>(got));
  for (std::size_t end = control_input_.find('\n'); end != std::string::npos;
       end = control_input_.find('\n')) {
    const std::string line(without_cr(std::string_view(control_input_).substr(0, end)));
    // Taken out before it is looked at, so that no way out of the steps below meets the same line
    // again.
    control_input_.erase(0, end + 1);
    // This is the tail of a line refused earlier for its length; it must not be read as a command.
    if (std::exchange(control_skipping_, false)) {
      continue;
    }
    if (line.size() > longest_control) {
      refuse_long_control(errors);
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    try {
      const ControlLine asked = parse_control_line(line, faults_);
      // asked carries the standing error along, so without the comparison a later "slow 300" would
      // put that error in the queue again.
      if (asked.faults.error && asked.faults.error != faults_.error) {
        instrument_.add_error(asked.faults.error->code, asked.faults.error->text);
      }
      faults_ = asked.faults;
      // Handed over when there is no error too, so that normal also reaches the instrument.
      instrument_.fail_setups(faults_.error);
      if (asked.help) {
        std::fprintf(out, "benchmeter: %s\n", std::string(control_help).c_str());
      } else {
        std::fprintf(out, "benchmeter: faults: %s\n", faults_text(faults_).c_str());
      }
    } catch (const Failure& error) {
      std::fprintf(errors, "benchmeter: %s\n", error.what());
    }
    // Flushed after each line so that a program reading through a pipe sees the outcome at once.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
      fail("cannot write what the control changed");
    }
  }
  // Catches a long line before its newline has come, where the check in the loop catches one that
  // is complete.
  if (control_input_.size() > longest_control) {
    control_input_.clear();
    control_skipping_ = true;
    refuse_long_control(errors);
  }
}

// Never returns; it ends only by an exception. Each round answers and sends what is due, erases
// closed sessions, works out how long to sleep, polls, and then reads. Reading comes last because
// the next round begins with answering, so new lines are looked at before the next sleep.
void MeterServer::run(int control, std::FILE* out, std::FILE* errors) {
  std::vector<pollfd> wanted;
  for (;;) {
    const Clock::time_point now = Clock::now();
    for (Session& session : sessions_) {
      answer_waiting(session, now);
      // After answer_waiting, so a reply without delay goes out in the same round.
      send_due(session, now);
    }
    std::erase_if(sessions_, [](const Session& session) { return session.closing; });
    wanted.clear();
    Clock::time_point wake = Clock::time_point::max();
    for (const Descriptor& listener : listeners_) {
      wanted.push_back({listener.get(), POLLIN, 0});
    }
    for (const Session& session : sessions_) {
      // A session over either limit is not read, and the client's bytes stay in the system's
      // buffers. poll reports a hang-up or error even with no events asked for.
      short events =
          session.queued < most_queued && session.waiting.size() < most_waiting ? POLLIN : 0;
      if (session.waiting_due) {
        wake = std::min(wake, *session.waiting_due);
      }
      if (!session.output.empty()) {
        // A piece already due and still here could not be written, so room to write is awaited;
        // asking for POLLOUT before it is due would wake poll at once, over and over.
        if (session.output.front().due <= now) {
          events |= POLLOUT;
        } else {
          wake = std::min(wake, session.output.front().due);
        }
      }
      wanted.push_back({session.stream.get(), events, 0});
    }
    // poll passes over a negative descriptor, so the control keeps its place as the last entry
    // after it has closed.
    wanted.push_back({control_open_ ? control : -1, POLLIN, 0});
    // Only what is due after now waits, so the timeout is never less than 1 ms.
    const int timeout =
        wake == Clock::time_point::max()
            ? -1
            : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count());
    if (::poll(wanted.data(), wanted.size(), timeout) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("cannot wait for the meter's clients");
    }
    // The sleep may have been long, and delays of the lines read now must count from here.
    const Clock::time_point woken = Clock::now();
    std::size_t at = 0;
    for (const Descriptor& listener : listeners_) {
      if ((wanted[at++].revents & POLLIN) != 0) {
        accept_on(listener.get());
      }
    }
    // Sessions taken just now stand past the ones polled.
    const std::size_t polled = wanted.size() - 1 - listeners_.size();
    // at goes on from the listeners: with one listener and two sessions wanted has 4 entries,
    // polled is 2, and entries 1 and 2 belong to sessions 0 and 1. POLLOUT needs no handling here,
    // as the next round sends anyway.
    for (std::size_t i = 0; i < polled; ++i, ++at) {
      if ((wanted[at].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        take_input(sessions_[i], woken);
      }
    }
    if ((wanted.back().revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      take_control(control, out, errors);
    }
  }
}

}  // namespace trimbench
