/*
 * Checks the text forms of a meter address in both directions, and that a serial address sets a
 * terminal line as it says. Two tables feed the parameterized tests: the good forms must come
 * through parse_meter_address and address_text unchanged, and the bad ones must end in a
 * MeterError that names the trouble. The speed test goes one step further and hands the parsed
 * address to open_serial_line, with a pseudo-terminal in place of a real port. The last test
 * covers the one rule that depends on the use of the address, the lowest port.
 */
#include "meters/meter_address.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <utility>
#include <vector>

#include "meters/meter_error.h"
#include "meters/serial_line.h"

namespace trimbench {
namespace {

// The text serves as input and as expected output, so a row must hold the exact spelling that
// address_text writes.
struct GoodAddress {
  const char* text;
  MeterAddress address;
};

class MeterAddressGood : public ::testing::TestWithParam<GoodAddress> {};

TEST_P(MeterAddressGood, IsReadAndWrittenBackTheSame) {
  EXPECT_EQ(parse_meter_address(GetParam().text), GetParam().address);
  EXPECT_EQ(address_text(GetParam().address), GetParam().text);
}

// The ports 1 and 65535 are the two ends of the range a client may give. An IPv6 host such as ::1
// needs no brackets, since slashes and not colons part the host from the port.
INSTANTIATE_TEST_SUITE_P(
    Forms, MeterAddressGood,
    ::testing::Values(
        GoodAddress{"sim", SimulatedAddress{}},
        GoodAddress{"tcp-raw/127.0.0.1/5025", TcpAddress{"127.0.0.1", "5025"}},
        GoodAddress{"tcp-raw/dmm.bench-3.lan/1", TcpAddress{"dmm.bench-3.lan", "1"}},
        GoodAddress{"tcp-raw/::1/65535", TcpAddress{"::1", "65535"}},
        GoodAddress{"/dev/usbtmc0", UsbtmcAddress{"/dev/usbtmc0"}},
        GoodAddress{"/dev/usbtmc12", UsbtmcAddress{"/dev/usbtmc12"}},
        GoodAddress{"/dev/ttyUSB0:serialcomm=9600/8n1", SerialAddress{"/dev/ttyUSB0", 9600}},
        GoodAddress{"/dev/ttyS1:serialcomm=115200/8n1", SerialAddress{"/dev/ttyS1", 115200}},
        GoodAddress{"/dev/pts/7:serialcomm=300/8n1", SerialAddress{"/dev/pts/7", 300}}));

// The second member is a fragment to look for in the message, so a row can pin the telling words
// without the whole line.
struct BadAddress {
  const char* text;
  const char* says;
};

class MeterAddressBad : public ::testing::TestWithParam<BadAddress> {};

TEST_P(MeterAddressBad, IsRefusedInOneLineThatSaysWhy) {
  try {
    parse_meter_address(GetParam().text);
    // FAIL records the failure and returns from the test, so a refused address is the one way to
    // reach the checks below.
    FAIL() << GetParam().text << " was taken";
  } catch (const MeterError& error) {
    const std::string line = error.what();
    EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

// Ports 0 and 65536 lie just outside the range on either side. In the row with \x1b the input
// holds a real escape character, while the message must show it as the four printable characters
// \x1b, so that a terminal printing the message does not act on it.
INSTANTIATE_TEST_SUITE_P(
    Forms, MeterAddressBad,
    ::testing::Values(BadAddress{"", "is no meter address; give sim, tcp-raw/HOST/PORT"},
                      BadAddress{"SIM", "is no meter address"},
                      BadAddress{"tcp-raw/127.0.0.1", "needs a host and a port"},
                      BadAddress{"tcp-raw//5025", "needs a host and a port"},
                      BadAddress{"tcp-raw/127.0.0.1/", "needs a port from 1 to 65535"},
                      BadAddress{"tcp-raw/127.0.0.1/0", "needs a port from 1 to 65535"},
                      BadAddress{"tcp-raw/127.0.0.1/65536", "needs a port from 1 to 65535"},
                      BadAddress{"tcp-raw/127.0.0.1/+5025", "needs a port"},
                      BadAddress{"tcp-raw/127.0.0.1/5025/x", "needs a port"},
                      BadAddress{"tcp-raw/a b/5025", "no host name or IP address"},
                      BadAddress{"tcp-raw/h\x1b[2J/5025", "\"tcp-raw/h\\x1b[2J/5025\""},
                      BadAddress{"/dev/usbtmc", "needs the device's number"},
                      BadAddress{"/dev/usbtmcA", "needs the device's number"},
                      BadAddress{"/dev/ttyS0", "is no meter address"},
                      BadAddress{"ttyS0:serialcomm=9600/8n1", "absolute path"},
                      BadAddress{"/dev/ttyS0:serialcomm=9600", "needs serialcomm=BAUD/8n1"},
                      BadAddress{"/dev/ttyS0:serialcomm=9600/7e1", "needs serialcomm=BAUD/8n1"},
                      BadAddress{"/dev/ttyS0:serialcomm=/8n1", "needs serialcomm=BAUD/8n1"},
                      BadAddress{"/dev/ttyS0:serialcomm=9601/8n1",
                                 "a speed that a serial line does not have"}));

// Goes from text to the settings of an open line for each speed in the table. The master end stays
// open until the loop is done, because the other end exists only as long as it does.
TEST(MeterAddress, TakesEverySpeedOfASerialLineAndSetsTheLineToIt) {
  const int own = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  // The other end can be opened only after grantpt and unlockpt, in this order. The name from
  // ptsname sits in a buffer that a later call may overwrite, hence the copy into a string.
  ASSERT_EQ(::grantpt(own), 0);
  ASSERT_EQ(::unlockpt(own), 0);
  const std::string other = ::ptsname(own);
  {
    // Flow control left on by whoever had the line before.
    const Descriptor before(::open(other.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios modes{};
    ASSERT_EQ(::tcgetattr(before.get(), &modes), 0);
    // A fresh line has IXOFF, IXANY and CSTOPB off already, so without setting them here the zero
    // checks in the loop could pass even if open_serial_line cleared nothing.
    modes.c_iflag |= IXON | IXOFF | IXANY;
    modes.c_cflag |= PARENB | CSTOPB;
    ASSERT_EQ(::tcsetattr(before.get(), TCSANOW, &modes), 0);
  }
  // The B constants are codes and not baud counts on Linux, so each speed is paired with its own
  // constant instead of being computed from it.
  const std::vector<std::pair<unsigned, speed_t>> speeds{
      {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
      {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
  for (const auto& [baud, speed] : speeds) {
    const std::string text = other + ":serialcomm=" + std::to_string(baud) + "/8n1";
    const MeterAddress address = parse_meter_address(text);
    // Stops the test on a mismatch, since std::get below would throw on an address of another
    // kind.
    ASSERT_EQ(address, MeterAddress(SerialAddress{other, baud})) << text;
    const Descriptor line = open_serial_line(std::get<SerialAddress>(address));
    termios modes{};
    ASSERT_EQ(::tcgetattr(line.get(), &modes), 0);
    EXPECT_EQ(::cfgetospeed(&modes), speed) << baud;
    // CSIZE masks a field of several bits, so the field is compared as a whole with CS8.
    EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(modes.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(modes.c_iflag & (IXON | IXOFF | IXANY), 0U);
  }
  ::close(own);
}

// Port 0 is refused for a client in the table above but allowed for a server, while the upper end
// of the range stays the same for both.
TEST(MeterAddress, ServerTakesPortZeroToLeaveTheChoiceToTheKernel) {
  EXPECT_EQ(parse_meter_address("tcp-raw/127.0.0.1/0", AddressUse::server),
            MeterAddress(TcpAddress{"127.0.0.1", "0"}));
  EXPECT_THROW(parse_meter_address("tcp-raw/127.0.0.1/65536", AddressUse::server), MeterError);
}

}  // namespace
}  // namespace trimbench
