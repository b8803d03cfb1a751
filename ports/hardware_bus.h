#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/bus.h"
#include "ports/port_map.h"

namespace trimbench {

// Where the host tells what stands between a program and its ports.
struct HostFiles {
  std::string lockdown = "/sys/kernel/security/lockdown";
  std::string ioports = "/proc/ioports";
  std::string tty_class = "/sys/class/tty";  // a folder of ttyS* folders, readable by anyone
};

// A serial port the kernel drives: a UART takes 8 ports from its base.
struct SerialPort {
  std::string name;
  std::uint32_t base;
};

// The UARTs of ttyS*/port in the tty class folder. A port of type 0 was looked for and not
// found, so it takes nothing; nor does one at base 0.
std::vector<SerialPort> serial_ports(const std::string& tty_class);

// Which serial port takes one of the ports, or nothing.
std::optional<std::string> serial_port_refusal(std::span<const SerialPort> uarts,
                                               std::span<const PortRange> ports,
                                               const std::string& tty_class);

// Why the kernel's lockdown forbids port access, or nothing. The text is that of the lockdown
// file, the selected level in brackets: "none [integrity] confidentiality".
std::optional<std::string> lockdown_refusal(std::string_view lockdown_text);

// Which driver has claimed one of the ports, or nothing. The text is that of /proc/ioports;
// only the innermost entries and no PCI bus windows count, as those merely enclose the claims.
std::optional<std::string> claimed_port_refusal(std::string_view ioports_text,
                                                std::span<const PortRange> ports);

// The checks on the host's files: lockdown, the serial ports, then /proc/ioports, which shows
// every range as 0000-0000 to a process without CAP_SYS_ADMIN and then tells nothing. No
// lockdown file means a kernel without lockdown; an unreadable ioports is a refusal, since a
// claim could not be ruled out.
std::optional<std::string> host_refusal(const HostFiles& files, std::span<const PortRange> ports);

// Gives up CAP_SYS_RAWIO for the rest of the run: from the effective, permitted and
// inheritable sets, and from the bounding set where that is allowed. Throws StartRefusal
// when it cannot.
void give_up_raw_io();

// The real board and jig, through the port instructions of an x86 PC.
class HardwareBus : public Bus {
 public:
  // Gains access to exactly these ports, then gives up the capability that granted it.
  // Refuses with a one-line StartRefusal, before any port is touched, when the process
  // lacks the right, the kernel is locked down or a driver has claimed one of the ports.
  static std::unique_ptr<HardwareBus> open(std::span<const PortRange> ports);
  ~HardwareBus() override;
  HardwareBus(const HardwareBus&) = delete;
  HardwareBus& operator=(const HardwareBus&) = delete;

  // A port outside the granted ones is left alone and reads as an empty bus, 255: the
  // processor would fault on it.
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t read(std::uint16_t port) override;

 private:
  explicit HardwareBus(std::span<const PortRange> ports);

  std::vector<PortRange> ranges_;
};

}  // namespace trimbench
