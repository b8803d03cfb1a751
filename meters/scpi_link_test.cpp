/*
 * Runs the links against socket pairs and pipes in place of meters, and checks the replies they
 * give and the exact line each failure carries. The test holds one end of the pair and the link
 * owns the other. Where the moment matters, a hooked timing runs a step of the test just as the
 * link begins to wait, so no second thread is needed. The openers are tried on targets that cannot
 * be opened, and the real timing is checked by itself at the end.
 */
#include "meters/scpi_link.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "meters/meter_error.h"
#include "meters/testing/hooked_timing.h"

namespace trimbench {
namespace {

// A stream link to a peer of the test's own, over a socket pair.
struct Peer {
  Descriptor peer;
  // Optional because the link can be built only once the pair has been made in the constructor.
  std::optional<StreamLink> link;

  Peer() {
    std::array<int, 2> ends{};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()), 0);
    peer = Descriptor(ends[1]);
    link.emplace(Descriptor(ends[0]), StreamLink::Kind::socket,
                 LinkSettings{"tcp-raw/10.0.0.5/5025", real_timing()});
  }
};

TEST(StreamLink, SaysThatACommandCouldNotBeSent) {
  Peer peer;
  // With the other end closed, the first send fails with EPIPE, whose text is the "Broken pipe"
  // expected below.
  peer.peer.reset();
  try {
    peer.link->command("*CLS");
    FAIL() << "the command was sent";
  } catch (const MeterError& error) {
    EXPECT_STREQ(error.what(), "tcp-raw/10.0.0.5/5025: cannot send *CLS: Broken pipe");
  }
}

TEST(StreamLink, KeepsWhatCameAfterAReplyForTheNext) {
  Peer peer;
  // Both replies are in the socket before the first query, so the first read brings them together
  // and the second query is answered from what was left pending.
  const std::string replies = "1\r\n+0,\"No error\"\n";
  ASSERT_EQ(::write(peer.peer.get(), replies.data(), replies.size()),
            static_cast<ssize_t>(replies.size()));
  EXPECT_EQ(peer.link->query("*OPC?"), "1");
  EXPECT_EQ(peer.link->query("SYST:ERR?"), "+0,\"No error\"");
  std::array<char, 64> sent{};
  // The stream does not keep the two queries apart, so one read returns both, each with the LF
  // that the link added.
  EXPECT_EQ(std::string(sent.data(), static_cast<std::size_t>(
                                         ::read(peer.peer.get(), sent.data(), sent.size()))),
            "*OPC?\nSYST:ERR?\n");
}

// A meter that sends its reply in pieces, one each time the link waits for more.
TEST(StreamLink, WaitsForEachPieceOfAReplyOnceAndReadsItWhenItHasCome) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()), 0);
  const Descriptor peer(ends[1]);
  const std::vector<std::string> pieces{"+4.99", "770000E+0", "0\r\n"};
  testing::HookedTiming timing;
  timing.before_wait = [&] {
    // The wait in progress is already counted when the hook runs, so the first wait writes
    // pieces[0].
    const auto at = static_cast<std::size_t>(timing.waits() - 1);
    if (at < pieces.size()) {
      EXPECT_EQ(::write(peer.get(), pieces[at].data(), pieces[at].size()),
                static_cast<ssize_t>(pieces[at].size()));
    }
  };
  // The terminal kind makes the link use write instead of send, which works on a socket too, so no
  // real serial line is needed.
  StreamLink link{Descriptor(ends[0]), StreamLink::Kind::terminal,
                  LinkSettings{"/dev/ttyUSB0:serialcomm=9600/8n1", timing}};
  EXPECT_EQ(link.query("READ?"), "+4.99770000E+00");
  // One wait for each piece and none after the LF: a whole line is returned without asking the
  // stream again.
  EXPECT_EQ(timing.waits(), 3);
}

// A meter that goes while the link waits, leaving the query it was sent unread: the socket's
// read fails, and says why.
TEST(StreamLink, SaysThatTheReplyCouldNotBeRead) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()), 0);
  std::optional<Descriptor> peer(std::in_place, ends[1]);
  testing::HookedTiming timing;
  // The peer goes only once the query is out; closed any earlier, it would make the send fail and
  // not the read.
  timing.before_wait = [&] { peer.reset(); };
  StreamLink link{Descriptor(ends[0]), StreamLink::Kind::socket,
                  LinkSettings{"tcp-raw/10.0.0.5/5025", timing}};
  try {
    link.query("READ?");
    FAIL() << "a reply came";
  } catch (const MeterError& error) {
    EXPECT_STREQ(error.what(),
                 "tcp-raw/10.0.0.5/5025: cannot read the reply: Connection reset by peer");
  }
}

TEST(StreamLink, EndsAWaitWhenTheCancelDescriptorIsReadable) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()), 0);
  const Descriptor peer(ends[1]);
  std::array<int, 2> cancel{};
  ASSERT_EQ(::pipe(cancel.data()), 0);
  const Descriptor cancel_read(cancel[0]);
  const Descriptor cancel_write(cancel[1]);
  // The byte is there before the query starts. The query itself still goes out, as the socket has
  // room for it, and the first wait for the reply then finds cancel readable.
  ASSERT_EQ(::write(cancel_write.get(), "x", 1), 1);
  StreamLink link{
      Descriptor(ends[0]), StreamLink::Kind::socket,
      LinkSettings{"tcp-raw/10.0.0.5/5025", real_timing(), exchange_limit, cancel_read.get()}};
  try {
    link.query("READ?");
    FAIL() << "a reply came";
  } catch (const MeterError& error) {
    EXPECT_STREQ(error.what(), "tcp-raw/10.0.0.5/5025: stopped");
  }
}

// A TCP port of loopback that no one listens on: one the kernel gave and took back.
std::string closed_port() {
  const Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, which asks the kernel to choose a free one; getsockname then
  // reads back which it was.
  EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  EXPECT_EQ(::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  // The socket is closed on return without ever having listened, so a connect to this port is
  // refused.
  return std::to_string(ntohs(address.sin_port));
}

struct Unopened {
  MeterAddress address;
  std::string says;
};

TEST(OpenLink, SaysInOneLineWhyAMeterCannotBeReached) {
  const std::string port = closed_port();
  for (const Unopened& unopened : {
           Unopened{TcpAddress{"127.0.0.1", port},
                    "tcp-raw/127.0.0.1/" + port + ": cannot connect: Connection refused"},
           Unopened{UsbtmcAddress{"/dev/usbtmc97"},
                    "/dev/usbtmc97: cannot open /dev/usbtmc97: No such file or directory"},
           Unopened{SerialAddress{"/nonexistent", 9600},
                    "/nonexistent:serialcomm=9600/8n1: cannot open /nonexistent: No such file or "
                    "directory"},
           Unopened{SimulatedAddress{},
                    "the simulated meters are read from the bench, not over SCPI"},
       }) {
    try {
      // The address text doubles as the link's name, which is why the expected lines begin with
      // it. The simulated address is turned down before any name is used, so its line has none.
      open_link(unopened.address, {address_text(unopened.address), real_timing()});
      ADD_FAILURE() << address_text(unopened.address) << " was opened";
    } catch (const MeterError& error) {
      EXPECT_EQ(error.what(), unopened.says);
    }
  }
}

// Takes the place of the USBTMC ioctl, which a socket would refuse already in the constructor.
void no_limit(int, std::chrono::milliseconds) {}

TEST(MessageLink, SaysThatAMessageCouldNotBeSent) {
  std::array<int, 2> ends{};
  // SOCK_SEQPACKET keeps the bounds of messages, so one write is one message as on the USBTMC
  // device.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()), 0);
  ::close(ends[1]);
  MessageLink link{Descriptor(ends[0]), no_limit, LinkSettings{"/dev/usbtmc0", real_timing()}};
  try {
    link.query("*IDN?");
    FAIL() << "the message was sent";
  } catch (const MeterError& error) {
    EXPECT_STREQ(error.what(), "/dev/usbtmc0: cannot send *IDN?: Broken pipe");
  }
}

TEST(UsbtmcLimit, IsRefusedByADeviceThatIsNoUsbtmcDevice) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  const Descriptor reading(ends[0]);
  const Descriptor writing(ends[1]);
  try {
    // A pipe does not know this request and answers ENOTTY, the "Inappropriate ioctl" of the
    // expected line.
    set_usbtmc_limit(reading.get(), exchange_limit);
    FAIL() << "a pipe took the limit";
  } catch (const MeterError& error) {
    EXPECT_STREQ(error.what(),
                 "cannot set the time limit of the USBTMC device: Inappropriate ioctl for device");
  }
}

TEST(RealTiming, AWaitEndsWithWhatIsReadyOrAtItsDeadline) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  const Descriptor reading(ends[0]);
  const Descriptor writing(ends[1]);
  std::array<pollfd, 1> wanted{{{reading.get(), POLLIN, 0}}};
  Timing& timing = real_timing();
  // Nothing is written yet and the deadline is now, so the wait has nothing to report and gives 0.
  EXPECT_EQ(timing.wait(wanted, timing.now()), 0);
  ASSERT_EQ(::write(writing.get(), "x", 1), 1);
  // The 20 seconds are only an upper bound: the byte is already there, so the wait ends at once
  // with one ready entry.
  EXPECT_EQ(timing.wait(wanted, timing.now() + std::chrono::seconds(20)), 1);
  EXPECT_NE(wanted[0].revents & POLLIN, 0);
}

}  // namespace
}  // namespace trimbench
