#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "text/help_table.h"

namespace trimbench {

// Where a meter is, written as sigrok-cli's conn= takes it, so that one string serves both:
//   sim                            the simulated bench's own meters
//   tcp-raw/HOST/PORT              SCPI over a raw TCP socket (port 5025 as a rule)
//   /dev/usbtmcN                   SCPI through the kernel's USBTMC device
//   DEVICE:serialcomm=BAUD/8n1     SCPI over an RS-232 line, 8 data bits, no parity, 1 stop bit
struct SimulatedAddress {
  friend bool operator==(const SimulatedAddress&, const SimulatedAddress&) = default;
};

struct TcpAddress {
  std::string host;
  std::string port;  // 1 to 65535 in digits; 0 where a server leaves the choice to the kernel
  friend bool operator==(const TcpAddress&, const TcpAddress&) = default;
};

struct UsbtmcAddress {
  std::string device;
  friend bool operator==(const UsbtmcAddress&, const UsbtmcAddress&) = default;
};

struct SerialAddress {
  std::string device;
  unsigned baud = 9600;
  friend bool operator==(const SerialAddress&, const SerialAddress&) = default;
};

using MeterAddress = std::variant<SimulatedAddress, TcpAddress, UsbtmcAddress, SerialAddress>;

// Who reads the address: a client names a meter; a server names where it serves, and port 0
// there leaves the port to the kernel.
enum class AddressUse { meter, server };

// Throws MeterError with one line saying what is wrong and what would be right.
MeterAddress parse_meter_address(std::string_view text, AddressUse use = AddressUse::meter);

// The address written back as parse_meter_address reads it.
std::string address_text(const MeterAddress& address);

// Each form with what it names, for --help.
inline constexpr std::array<HelpRow, 4> address_help{{
    {"sim", "the simulated bench's own meter"},
    {"tcp-raw/HOST/PORT", "SCPI over a raw TCP socket, on port 5025 as a rule"},
    {"/dev/usbtmcN", "SCPI through the kernel's USBTMC device of a meter on USB"},
    {"DEVICE:serialcomm=BAUD/8n1",
     "SCPI over an RS-232 line such as /dev/ttyUSB0:serialcomm=9600/8n1: 8 data bits, no "
     "parity, 1 stop bit, no flow control"},
}};

// What the address syntax is, for --help and error lines.
inline constexpr std::string_view address_forms =
    "sim, tcp-raw/HOST/PORT, /dev/usbtmcN or DEVICE:serialcomm=BAUD/8n1";

}  // namespace trimbench
