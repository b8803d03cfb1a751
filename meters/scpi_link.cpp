/*
 * Opens the way to a meter over TCP, a serial line or USBTMC and carries its commands and replies.
 * open_link picks the opener by the kind of address. TCP and serial give a StreamLink, which works
 * on a non-blocking descriptor and bounds its waits by a deadline; USBTMC gives a MessageLink,
 * which blocks in the driver and leans on the driver's own time limit. Both cut replies into lines
 * with ReplyLines, and the throwing helpers at the top put the meter's name from the settings into
 * their messages.
 */
#include "meters/scpi_link.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "meters/meter_error.h"
#include "meters/serial_line.h"

namespace trimbench {

namespace {

using Clock = Timing::Clock;

std::string system_error(int error) {
  return std::strerror(error);
}

[[noreturn]] void fail(const LinkSettings& settings, const std::string& what) {
  throw MeterError(settings.name + ": " + what);
}

[[noreturn]] void no_answer(const LinkSettings& settings) {
  throw MeterError("no answer from " + settings.name + " for " + limit_text(settings.limit));
}

[[noreturn]] void too_long(const LinkSettings& settings) {
  throw MeterError(settings.name + " sent a line longer than " + std::to_string(longest_line) +
                   " bytes");
}

std::string with_end(std::string_view command) {
  std::string line(command);
  line += '\n';
  return line;
}

std::unique_ptr<ScpiLink> open_tcp(const TcpAddress& tcp, LinkSettings settings) {
  // The lookup and all the addresses share this one deadline, so time running out on one address
  // ends the whole attempt.
  const Clock::time_point deadline = settings.timing.now() + settings.limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port has to be a number; service names are not looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int lookup = ::getaddrinfo(tcp.host.c_str(), tcp.port.c_str(), &hints, &found);
  if (lookup != 0) {
    fail(settings, std::string("cannot find the host: ") + ::gai_strerror(lookup));
  }
  // Owns the list, so it is freed on each way out, the throwing ones too; the loop only walks it.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
  // Holds the reason of the last address that failed, and this text only when there was none to
  // try.
  std::string failure = "no address to connect to";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    // Without blocking, connect returns at once and the wait below can be ended by the deadline or
    // by cancel. StreamLink needs the socket to stay so.
    Descriptor socket(::socket(address->ai_family,
                               address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               address->ai_protocol));
    if (!socket.valid()) {
      failure = "cannot make a socket: " + system_error(errno);
      continue;
    }
    int error = 0;
    if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        // Poll skips an entry whose descriptor is negative, so the default cancel of -1 takes no
        // part in the wait.
        std::array<pollfd, 2> wanted{{{socket.get(), POLLOUT, 0}, {settings.cancel, POLLIN, 0}}};
        if (settings.timing.wait(wanted, deadline) == 0) {
          no_answer(settings);
        }
        if ((wanted[1].revents & POLLIN) != 0) {
          fail(settings, "stopped");
        }
        // A socket turns writable when the connect has failed as well as when it has succeeded;
        // SO_ERROR tells which, with 0 for success.
        socklen_t size = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
          error = errno;
        }
      }
    }
    if (error != 0) {
      failure = "cannot connect: " + system_error(error);
      continue;
    }
    // Commands are short and each waits for its reply: none may wait to be gathered.
    const int on = 1;
    if (::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
      fail(settings, "cannot set TCP_NODELAY: " + system_error(errno));
    }
    // The settings are moved only here, on the way out, because the failures above still need the
    // name in them.
    return std::make_unique<StreamLink>(std::move(socket), StreamLink::Kind::socket,
                                        std::move(settings));
  }
  fail(settings, failure);
}

std::unique_ptr<ScpiLink> open_serial(const SerialAddress& serial, LinkSettings settings) {
  return std::make_unique<StreamLink>(open_serial_line(serial), StreamLink::Kind::terminal,
                                      std::move(settings));
}

std::unique_ptr<ScpiLink> open_usbtmc(const UsbtmcAddress& usbtmc, LinkSettings settings) {
  // Opened to block, unlike the streams: the driver ends a read or write that takes too long.
  Descriptor device(::open(usbtmc.device.c_str(), O_RDWR | O_CLOEXEC));
  if (!device.valid()) {
    fail(settings, "cannot open " + usbtmc.device + ": " + system_error(errno));
  }
  return std::make_unique<MessageLink>(std::move(device), set_usbtmc_limit, std::move(settings));
}

}  // namespace

std::string limit_text(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  // Seconds are used only where they lose nothing: 1500 gives "1.5 s", but 1250 stays "1250 ms".
  if (count % 1000 == 0) {
    return std::to_string(count / 1000) + " s";
  }
  if (count > 1000 && count % 100 == 0) {
    return std::to_string(count / 1000) + "." + std::to_string(count % 1000 / 100) + " s";
  }
  return std::to_string(count) + " ms";
}

StreamLink::StreamLink(Descriptor stream, Kind kind, LinkSettings settings)
    : stream_(std::move(stream)), kind_(kind), settings_(std::move(settings)) {}

void StreamLink::command(std::string_view command) {
  send(command, settings_.timing.now() + settings_.limit);
}

std::string StreamLink::query(std::string_view query) {
  // One deadline covers both halves of the exchange: time spent on sending is taken from the wait
  // for the reply.
  const Clock::time_point deadline = settings_.timing.now() + settings_.limit;
  send(query, deadline);
  return receive(deadline);
}

bool StreamLink::wait_for(short events, Clock::time_point deadline) {
  std::array<pollfd, 2> wanted{{{stream_.get(), events, 0}, {settings_.cancel, POLLIN, 0}}};
  if (settings_.timing.wait(wanted, deadline) == 0) {
    return false;
  }
  // Cancel is looked at before the stream, so it wins when both are ready. An error or hang-up on
  // the stream also counts as ready, and the read or write that follows reports it.
  if ((wanted[1].revents & POLLIN) != 0) {
    fail(settings_, "stopped");
  }
  return true;
}

void StreamLink::send(std::string_view command, Clock::time_point deadline) {
  const std::string line = with_end(command);
  std::string_view left = line;
  // The stream may take only part of the line, so the rest is offered again. A wait comes only
  // when the stream has no room.
  while (!left.empty()) {
    // MSG_NOSIGNAL turns a closed connection into EPIPE, which can be reported, in place of a
    // SIGPIPE. A terminal is no socket and refuses send, so it gets write.
    const ssize_t sent = kind_ == Kind::socket
                             ? ::send(stream_.get(), left.data(), left.size(), MSG_NOSIGNAL)
                             : ::write(stream_.get(), left.data(), left.size());
    if (sent >= 0) {
      left.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      fail(settings_, "cannot send " + std::string(command) + ": " + system_error(errno));
    }
    if (!wait_for(POLLOUT, deadline)) {
      no_answer(settings_);
    }
  }
}

std::string StreamLink::receive(Clock::time_point deadline) {
  std::string line;
  std::array<char, 4096> bytes;
  for (;;) {
    // An earlier read may have brought more than one line, so what is pending is used up before
    // any wait.
    switch (lines_.take(line)) {
      case ReplyLines::Take::line:
        return line;
      case ReplyLines::Take::too_long:
        // Does not return, so the case cannot fall into the next one.
        too_long(settings_);
      case ReplyLines::Take::none_yet:
        break;
    }
    // A reply comes a while after its query, so the wait goes first.
    if (!wait_for(POLLIN, deadline)) {
      no_answer(settings_);
    }
    const ssize_t got = ::read(stream_.get(), bytes.data(), bytes.size());
    if (got > 0) {
      lines_.add(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
      continue;
    }
    if (got == 0) {
      fail(settings_,
           kind_ == Kind::socket ? "the meter closed the connection" : "the line hung up");
    }
    // A signal, or a stream that proves to have nothing after all, leads to another round under
    // the same deadline.
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      fail(settings_, "cannot read the reply: " + system_error(errno));
    }
  }
}

// The body uses the members, not the parameters, which have been moved from by then.
MessageLink::MessageLink(Descriptor device, SetLimit set_limit, LinkSettings settings)
    : device_(std::move(device)), set_limit_(set_limit), settings_(std::move(settings)) {
  // A write waits as long as the device's limit too.
  set_limit_(device_.get(), settings_.limit);
}

void MessageLink::send(std::string_view command) {
  const std::string message = with_end(command);
  ssize_t sent = 0;
  do {
    sent = ::write(device_.get(), message.data(), message.size());
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    // The driver's time limit running out shows up as one of these, and is told in the same words
    // as a stream's deadline.
    if (errno == ETIMEDOUT || errno == EAGAIN) {
      no_answer(settings_);
    }
    fail(settings_, "cannot send " + std::string(command) + ": " + system_error(errno));
  }
  // The rest cannot follow in a second write, since that would be a message of its own.
  if (static_cast<std::size_t>(sent) != message.size()) {
    fail(settings_,
         "took " + std::to_string(sent) + " bytes of the message " + std::string(command));
  }
}

void MessageLink::command(std::string_view command) {
  send(command);
}

std::string MessageLink::query(std::string_view query) {
  const Clock::time_point deadline = settings_.timing.now() + settings_.limit;
  send(query);
  // Rounded up, so that a part of a millisecond still counts: 1699.6 ms left gives 1700. When
  // sending has used up the time, the result is zero or negative and the floor of 1 ms applies.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - settings_.timing.now());
  set_limit_(device_.get(), std::max(left, std::chrono::milliseconds(1)));
  // One byte more than a line may hold tells a reply that is too long.
  std::string reply(longest_line + 2, '\0');
  ssize_t got = 0;
  do {
    got = ::read(device_.get(), reply.data(), reply.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    if (errno == ETIMEDOUT || errno == EAGAIN) {
      no_answer(settings_);
    }
    fail(settings_, "cannot read the reply: " + system_error(errno));
  }
  if (got == 0) {
    fail(settings_, "the meter sent an empty reply");
  }
  reply.resize(static_cast<std::size_t>(got));
  // New for each reply, so bytes after a message's first LF are not kept for the next query as
  // StreamLink keeps them.
  ReplyLines lines;
  lines.add(reply);
  // A message is whole as it comes: an end is welcome but not needed.
  if (!reply.ends_with('\n')) {
    lines.add("\n");
  }
  std::string line;
  // The LF is there by now, which rules out none_yet. A line of 4096 bytes with CR LF fills the
  // 4098-byte buffer exactly and passes; 4097 bytes with LF fill it too and are refused.
  if (lines.take(line) != ReplyLines::Take::line) {
    too_long(settings_);
  }
  return line;
}

void set_usbtmc_limit(int device, std::chrono::milliseconds limit) {
  // The driver takes no less than 100 ms.
  std::uint32_t milliseconds =
      static_cast<std::uint32_t>(std::max<std::chrono::milliseconds::rep>(limit.count(), 100));
  if (::ioctl(device, USBTMC_IOCTL_SET_TIMEOUT, &milliseconds) != 0) {
    throw MeterError("cannot set the time limit of the USBTMC device: " + system_error(errno));
  }
}

std::unique_ptr<ScpiLink> open_link(const MeterAddress& address, LinkSettings settings) {
  if (const auto* tcp = std::get_if<TcpAddress>(&address)) {
    return open_tcp(*tcp, std::move(settings));
  }
  if (const auto* serial = std::get_if<SerialAddress>(&address)) {
    return open_serial(*serial, std::move(settings));
  }
  if (const auto* usbtmc = std::get_if<UsbtmcAddress>(&address)) {
    return open_usbtmc(*usbtmc, std::move(settings));
  }
  // A simulated address matches none of the branches above and ends here.
  throw MeterError("the simulated meters are read from the bench, not over SCPI");
}

}  // namespace trimbench
