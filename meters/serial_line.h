#pragma once

#include <termios.h>

#include <array>
#include <optional>

#include "meters/meter_address.h"
#include "ports/descriptor.h"

namespace trimbench {

struct SerialSpeed {
  unsigned baud;
  speed_t speed;
};

// The speeds a serial address may give, as termios knows them.
inline constexpr std::array<SerialSpeed, 16> serial_speeds{{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
}};

std::optional<speed_t> serial_speed(unsigned baud);

// Makes a terminal a raw serial line at the speed, 8N1, without flow control or echo, and drops
// what it held. Throws MeterError naming the device.
void make_serial_line(int line, const SerialAddress& serial);

// Opens the serial line, not as a controlling terminal and without waiting, and makes it so.
Descriptor open_serial_line(const SerialAddress& serial);

}  // namespace trimbench
