/*
 * Turns the text of a meter address into one of four address types and back again, with the same
 * prefix and suffix constants serving both directions. The forms are tried in turn, and text that
 * matches none of the earlier ones goes to the serial parser, which also rejects what is no
 * address at all. Rejections throw through one helper, so a parser that returns has a complete
 * address.
 */
#include "meters/meter_address.h"

#include <algorithm>
#include <charconv>

#include "meters/meter_error.h"
#include "meters/serial_line.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

constexpr std::string_view tcp_prefix = "tcp-raw/";
constexpr std::string_view usbtmc_prefix = "/dev/usbtmc";
constexpr std::string_view serial_option = ":serialcomm=";
constexpr std::string_view frame_8n1 = "/8n1";

// The empty check is needed because all_of is true for an empty range.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, so "+5" or " 5" never pass for a number.
bool parse_unsigned(std::string_view text, unsigned& value) {
  // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the conversion below
  // cannot overflow and its result goes unchecked.
  if (!all_digits(text) || text.size() > 9) {
    return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

[[noreturn]] void refuse(std::string_view text, std::string_view why) {
  throw MeterError("meter address \"" + printable(text) + "\" " + std::string(why));
}

// The caller has already matched tcp_prefix, so cutting it off stays within the text.
TcpAddress parse_tcp(std::string_view text, AddressUse use) {
  const std::string_view rest = text.substr(tcp_prefix.size());
  const std::size_t slash = rest.find('/');
  // The first slash ends the host, so a second one falls into the port and fails the digits check.
  if (slash == std::string_view::npos || slash == 0) {
    refuse(text, "needs a host and a port: tcp-raw/HOST/PORT");
  }
  const std::string_view host = rest.substr(0, slash);
  const std::string_view port = rest.substr(slash + 1);
  // The colon lets an IPv6 address such as ::1 pass.
  const bool host_fits = std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '-' || c == ':' || c == '_';
  });
  if (!host_fits) {
    refuse(text, "has a host that is no host name or IP address");
  }
  unsigned number = 0;
  const unsigned lowest = use == AddressUse::server ? 0 : 1;
  if (!parse_unsigned(port, number) || number < lowest || number > 65535) {
    refuse(text, use == AddressUse::server ? "needs a port from 0 (any free one) to 65535"
                                           : "needs a port from 1 to 65535 after the host");
  }
  // Writing the number anew drops leading zeros: 05025 is stored as 5025, and both spellings
  // compare equal.
  return {std::string(host), std::to_string(number)};
}

SerialAddress parse_serial(std::string_view text) {
  const std::size_t option = text.find(serial_option);
  if (option == std::string_view::npos) {
    refuse(text, "is no meter address; give " + std::string(address_forms));
  }
  const std::string_view device = text.substr(0, option);
  std::string_view frame = text.substr(option + serial_option.size());
  // The size test comes first, so front() is never called on an empty device; it also refuses a
  // bare "/".
  if (device.size() < 2 || device.front() != '/') {
    refuse(text, "needs the serial device's absolute path before :serialcomm=");
  }
  unsigned baud = 0;
  // The suffix must be confirmed before its length is subtracted, or the size could wrap.
  // "9600/8n1" leaves "9600".
  if (!frame.ends_with(frame_8n1) ||
      !parse_unsigned(frame.substr(0, frame.size() - frame_8n1.size()), baud)) {
    refuse(text, "needs serialcomm=BAUD/8n1, such as serialcomm=9600/8n1");
  }
  if (!serial_speed(baud)) {
    refuse(text, "asks for a speed that a serial line does not have");
  }
  return {std::string(device), baud};
}

}  // namespace

MeterAddress parse_meter_address(std::string_view text, AddressUse use) {
  if (text == "sim") {
    return SimulatedAddress{};
  }
  if (text.starts_with(tcp_prefix)) {
    return parse_tcp(text, use);
  }
  // With a colon, as in /dev/usbtmc0:serialcomm=9600/8n1, the text is read as a serial address
  // instead.
  if (text.starts_with(usbtmc_prefix) && text.find(':') == std::string_view::npos) {
    if (!all_digits(text.substr(usbtmc_prefix.size()))) {
      refuse(text, "needs the device's number: /dev/usbtmcN");
    }
    return UsbtmcAddress{std::string(text)};
  }
  return parse_serial(text);
}

// std::visit needs an overload for each alternative, so a new address type does not compile until
// it is given its text here.
std::string address_text(const MeterAddress& address) {
  struct Text {
    std::string operator()(const SimulatedAddress&) const { return "sim"; }
    std::string operator()(const TcpAddress& tcp) const {
      return std::string(tcp_prefix) + tcp.host + "/" + tcp.port;
    }
    std::string operator()(const UsbtmcAddress& usbtmc) const { return usbtmc.device; }
    std::string operator()(const SerialAddress& serial) const {
      return serial.device + std::string(serial_option) + std::to_string(serial.baud) +
             std::string(frame_8n1);
    }
  };
  return std::visit(Text{}, address);
}

}  // namespace trimbench
