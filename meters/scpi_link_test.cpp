#include "meters/scpi_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>

#include "meters/meter_error.h"

namespace trimbench {
namespace {

// A stream link to a peer of the test's own, over a socket pair.
struct Peer {
  Descriptor peer;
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
  const std::string replies = "1\r\n+0,\"No error\"\n";
  ASSERT_EQ(::write(peer.peer.get(), replies.data(), replies.size()),
            static_cast<ssize_t>(replies.size()));
  EXPECT_EQ(peer.link->query("*OPC?"), "1");
  EXPECT_EQ(peer.link->query("SYST:ERR?"), "+0,\"No error\"");
  std::array<char, 64> sent{};
  EXPECT_EQ(std::string(sent.data(), static_cast<std::size_t>(
                                         ::read(peer.peer.get(), sent.data(), sent.size()))),
            "*OPC?\nSYST:ERR?\n");
}

TEST(StreamLink, EndsAWaitWhenTheCancelDescriptorIsReadable) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()), 0);
  const Descriptor peer(ends[1]);
  std::array<int, 2> cancel{};
  ASSERT_EQ(::pipe(cancel.data()), 0);
  const Descriptor cancel_read(cancel[0]);
  const Descriptor cancel_write(cancel[1]);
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

TEST(RealTiming, AWaitEndsWithWhatIsReadyOrAtItsDeadline) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  const Descriptor reading(ends[0]);
  const Descriptor writing(ends[1]);
  std::array<pollfd, 1> wanted{{{reading.get(), POLLIN, 0}}};
  Timing& timing = real_timing();
  EXPECT_EQ(timing.wait(wanted, timing.now()), 0);
  ASSERT_EQ(::write(writing.get(), "x", 1), 1);
  EXPECT_EQ(timing.wait(wanted, timing.now() + std::chrono::seconds(20)), 1);
  EXPECT_NE(wanted[0].revents & POLLIN, 0);
}

}  // namespace
}  // namespace trimbench
