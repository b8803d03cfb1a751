#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "meters/meter_address.h"
#include "meters/reply_lines.h"
#include "meters/timing.h"
#include "ports/descriptor.h"

namespace trimbench {

// Every exchange with a meter, a command or a query with its reply, ends within this unless
// asked otherwise.
inline constexpr std::chrono::milliseconds exchange_limit{2000};

// "2 s", "1.5 s", "300 ms", as a line says how long a meter was waited for.
std::string limit_text(std::chrono::milliseconds limit);

// The way to one SCPI meter. Commands go out ending in LF. Each exchange ends within the link's
// limit; what keeps it from ending so is a MeterError whose line names the meter's address.
class ScpiLink {
 public:
  virtual ~ScpiLink() = default;
  virtual void command(std::string_view command) = 0;
  // The reply line, without its end.
  virtual std::string query(std::string_view query) = 0;
};

struct LinkSettings {
  std::string name;  // the meter's address, as lines name it
  Timing& timing;
  std::chrono::milliseconds limit = exchange_limit;
  int cancel = -1;  // a descriptor that, once readable, ends any wait with MeterError
};

// A byte stream, a TCP socket or a serial line opened without blocking, whose replies end in LF
// or CR LF and may come in several reads. A line longer than longest_line is refused.
class StreamLink : public ScpiLink {
 public:
  enum class Kind { socket, terminal };
  StreamLink(Descriptor stream, Kind kind, LinkSettings settings);

  void command(std::string_view command) override;
  std::string query(std::string_view query) override;

 private:
  void send(std::string_view command, Timing::Clock::time_point deadline);
  std::string receive(Timing::Clock::time_point deadline);
  // Until the stream has what is asked; false at the deadline.
  bool wait_for(short events, Timing::Clock::time_point deadline);

  Descriptor stream_;
  Kind kind_;
  LinkSettings settings_;
  ReplyLines lines_;
};

// The kernel's USBTMC device: one write is one message and one read gives one whole reply. A
// read waits for as long as the device's own time limit, which set_limit sets before each read,
// and ends with ETIMEDOUT (or EAGAIN) when nothing came.
class MessageLink : public ScpiLink {
 public:
  using SetLimit = void (*)(int device, std::chrono::milliseconds limit);
  MessageLink(Descriptor device, SetLimit set_limit, LinkSettings settings);

  void command(std::string_view command) override;
  std::string query(std::string_view query) override;

 private:
  void send(std::string_view command);

  Descriptor device_;
  SetLimit set_limit_;
  LinkSettings settings_;
};

// The time limit of a /dev/usbtmcN read, through the driver's ioctl.
void set_usbtmc_limit(int device, std::chrono::milliseconds limit);

// Opens the way to a SCPI meter at the address (not sim), within the settings' limit: connects
// over TCP, opens the USBTMC device, or opens the serial line raw at its speed, 8N1, without
// flow control, and drops what it held.
std::unique_ptr<ScpiLink> open_link(const MeterAddress& address, LinkSettings settings);

}  // namespace trimbench
