/*
 * Opens a serial device and puts it into raw 8N1 mode for talking to a meter. open_serial_line
 * opens it without blocking and hands the descriptor to make_serial_line, which reads the current
 * modes, changes them, applies them and then flushes both directions. A failing system call
 * becomes a MeterError with the address and the system's reason.
 */
#include "meters/serial_line.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "meters/meter_error.h"

namespace trimbench {

std::optional<speed_t> serial_speed(unsigned baud) {
  const auto found = std::find_if(serial_speeds.begin(), serial_speeds.end(),
                                  [baud](const SerialSpeed& speed) { return speed.baud == baud; });
  if (found == serial_speeds.end()) {
    return std::nullopt;
  }
  return found->speed;
}

void make_serial_line(int line, const SerialAddress& serial) {
  const auto refuse = [&serial](const std::string& what) {
    throw MeterError(address_text(serial) + ": " + what + ": " + std::strerror(errno));
  };
  termios modes{};
  if (::tcgetattr(line, &modes) != 0) {
    refuse(serial.device + " is no serial line");
  }
  ::cfmakeraw(&modes);
  // CSIZE is a mask over the size bits, so it must be cleared before CS8 is set. Clearing CSTOPB
  // leaves one stop bit, and CLOCAL ignores the modem control lines.
  modes.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS | PARENB | CSIZE);
  modes.c_cflag |= CS8 | CLOCAL | CREAD;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // A read finds a byte or EAGAIN, so that 0 means the line has hung up.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  const speed_t speed = serial_speed(serial.baud).value_or(B9600);
  // The first two calls change only the structure; tcsetattr applies it to the line.
  if (::cfsetispeed(&modes, speed) != 0 || ::cfsetospeed(&modes, speed) != 0 ||
      ::tcsetattr(line, TCSANOW, &modes) != 0) {
    refuse("cannot set " + std::to_string(serial.baud) + " baud 8N1");
  }
  // What came before is no answer to anything asked now.
  if (::tcflush(line, TCIOFLUSH) != 0) {
    refuse("cannot clear the line");
  }
}

Descriptor open_serial_line(const SerialAddress& serial) {
  Descriptor line(::open(serial.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!line.valid()) {
    throw MeterError(address_text(serial) + ": cannot open " + serial.device + ": " +
                     std::strerror(errno));
  }
  make_serial_line(line.get(), serial);
  return line;
}

}  // namespace trimbench
