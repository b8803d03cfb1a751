/*
 * Serves a ScpiInstrument on a loopback socket from a thread of its own and notes when a newly set
 * reading first goes out. The constructor listens and then starts serve, which waits on the stop
 * event together with the listener or the one client, and hands received bytes to answer to be
 * split into lines and replied to. The caller's thread and the serving thread share digits_ and
 * sent_; the destructor raises the stop event and joins.
 */
#include "served_instrument.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace trimbench::perf {

namespace {

// A setting of 49988 digits is thus read as 4.9988 V.
constexpr double volts_per_digit = 0.0001;

[[noreturn]] void give_up(const char* what) {
  throw std::runtime_error(std::string("served instrument: ") + what);
}

}  // namespace

ServedInstrument::ServedInstrument()
    : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      instrument_("HP,34401A,0,11-5-2", [this](Quantity) {
        // Runs while a line is answered, without the mutex, which is why digits_ is atomic.
        return MeterInput{MeterStatus::reading, digits_.load() * volts_per_digit};
      }) {
  // The port is left at zero, so the system picks a free one and getsockname tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!listener_.valid() || !stop_.valid() ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 1) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    give_up("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ServedInstrument::~ServedInstrument() {
  // Nothing reads the event back, so it stays readable and ends whichever poll the thread reaches
  // next, in serve or in a trigger delay.
  const std::uint64_t one = 1;
  if (::write(stop_.get(), &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

std::string ServedInstrument::address() const {
  return "tcp-raw/127.0.0.1/" + std::to_string(port_);
}

void ServedInstrument::set_reading(std::int32_t digits) {
  // The new reading and the cleared time change under one lock, so answer cannot stamp a time
  // between them.
  const std::lock_guard lock(mutex_);
  digits_ = digits;
  sent_.reset();
}

std::optional<ServedInstrument::Clock::time_point> ServedInstrument::sent() const {
  const std::lock_guard lock(mutex_);
  return sent_;
}

void ServedInstrument::serve() {
  Descriptor client;
  std::string pending;
  for (;;) {
    std::array<pollfd, 2> wanted{
        {{stop_.get(), POLLIN, 0}, {client.valid() ? client.get() : listener_.get(), POLLIN, 0}}};
    if (::poll(wanted.data(), wanted.size(), -1) < 0 || (wanted[0].revents & POLLIN) != 0) {
      return;
    }
    if (!client.valid()) {
      client = Descriptor(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      // Half a line left by the last client must not begin the next one's first command.
      pending.clear();
      continue;
    }
    std::array<char, 4096> bytes;
    const ssize_t got = ::read(client.get(), bytes.data(), bytes.size());
    if (got <= 0) {
      client = Descriptor();
      continue;
    }
    pending.append(bytes.data(), static_cast<std::size_t>(got));
    answer(client.get(), pending);
  }
}

void ServedInstrument::answer(int client, std::string& pending) {
  // "READ?\nREA" answers the first line and keeps "REA" until more bytes come.
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    // The trigger delay is waited out before the reading, as the meter does; an end cuts it.
    const auto delay = instrument_.delay_before(line);
    if (delay.count() > 0) {
      pollfd stop{stop_.get(), POLLIN, 0};
      // Rounded up, so 1.2 ms waits 2 ms and not 1. Zero means the delay ran out.
      const int ready = ::poll(
          &stop, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(delay).count()));
      if (ready != 0) {
        return;
      }
    }
    // Taken before the answer and compared again after the send: if set_reading came in between,
    // the reply may hold the old value, so it is not stamped.
    const std::int32_t digits = digits_.load();
    const std::optional<std::string> reply = instrument_.answer(line);
    if (!reply) {
      continue;
    }
    const std::string whole = *reply + "\n";
    if (::send(client, whole.data(), whole.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(whole.size())) {
      return;
    }
    const std::lock_guard lock(mutex_);
    if (line == "READ?" && !sent_ && digits == digits_.load()) {
      sent_ = Clock::now();
    }
  }
}

}  // namespace trimbench::perf
