#include "terminal/key_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string_view>

#include "terminal/terminal_signals.h"

namespace trimbench {
namespace {

using Clock = KeyInput::Clock;
using namespace std::chrono_literals;

// Keys from the read end of a pipe, which the test writes.
struct PipedKeys {
  PipedKeys() {
    EXPECT_EQ(pipe(ends.data()), 0);
    keys.emplace(ends[0]);
  }
  ~PipedKeys() {
    keys.reset();
    close(ends[0]);
    close_writer();
  }
  void write_bytes(std::string_view bytes) {
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    if (ends[1] >= 0) {
      close(ends[1]);
      ends[1] = -1;
    }
  }

  std::array<int, 2> ends{-1, -1};
  std::optional<KeyInput> keys;
};

// A sleep that ends early for a key must say so, so that the poll waiting on it takes the key.
TEST(KeyInput, AWaitTellsWhetherAKeyMayHaveCome) {
  PipedKeys input;
  EXPECT_FALSE(input.keys->wait(Clock::now(), Clock::now())) << "nothing came";

  input.write_bytes("+");
  EXPECT_TRUE(input.keys->wait(Clock::now() + 1h, Clock::now()));
  EXPECT_EQ(input.keys->read_key()->text, "+");

  // An Esc alone is no key until its time has come.
  input.write_bytes("\x1b");
  EXPECT_TRUE(input.keys->wait(Clock::now() + 1h, Clock::now()));
  EXPECT_EQ(input.keys->read_key(), std::nullopt);
  EXPECT_FALSE(input.keys->wait(Clock::now(), Clock::now()));

  input.close_writer();
  EXPECT_TRUE(input.keys->wait(Clock::now() + 1h, Clock::now())) << "the end of the input";
  EXPECT_EQ(input.keys->read_key()->text, "\x1b") << "a pending Esc is a key at the end";
  EXPECT_TRUE(input.keys->ended());
}

// Asked before a sleep, so that a key that came meanwhile is taken by the poll that sleeps.
TEST(KeyInput, AKeyThatCameIsToldBeforeItIsRead) {
  PipedKeys input;
  EXPECT_FALSE(input.keys->key_came());
  input.write_bytes("+");
  EXPECT_TRUE(input.keys->key_came());
  EXPECT_TRUE(input.keys->key_waiting());
  EXPECT_EQ(input.keys->read_key()->text, "+");
}

// A view sleeps until the bench changes or a meter has a reading, which each tells on a
// descriptor of its own.
TEST(KeyInput, AWaitEndsWhenAnyOfTheOtherDescriptorsCanBeRead) {
  PipedKeys input;
  std::array<int, 2> silent{};
  std::array<int, 2> telling{};
  ASSERT_EQ(pipe(silent.data()), 0);
  ASSERT_EQ(pipe(telling.data()), 0);
  const std::array<int, 2> others = {silent[0], telling[0]};
  EXPECT_FALSE(input.keys->wait(Clock::now(), Clock::now(), others)) << "none has news";
  ASSERT_EQ(write(telling[1], "x", 1), 1);
  EXPECT_TRUE(input.keys->wait(Clock::now() + 1h, Clock::now(), others));
  EXPECT_FALSE(input.keys->key_waiting()) << "no key came";
  for (const int fd : {silent[0], silent[1], telling[0], telling[1]}) {
    close(fd);
  }
}

// A signal noted before the wait, a resize say, ends it at once rather than at its end.
TEST(KeyInput, AWaitEndsForASignalNotedBeforeIt) {
  PipedKeys input;
  terminal_signals::install_handlers();
  ASSERT_EQ(raise(SIGWINCH), 0);
  EXPECT_FALSE(input.keys->wait(Clock::now() + 1h, Clock::now(), {}));
  EXPECT_TRUE(terminal_signals::take_noted().resized);
}

TEST(KeyInput, APendingEscEndsAWaitWhenItIsToStandAlone) {
  const Clock::time_point now = Clock::time_point{} + 1h;
  const Clock::time_point escape = now + 50ms;
  EXPECT_EQ(keys_wait_end(now + 1s, escape), escape) << "a longer sleep";
  EXPECT_EQ(keys_wait_end(std::nullopt, escape), escape) << "a sleep without end";
  EXPECT_EQ(keys_wait_end(now + 10ms, escape), now + 10ms) << "a shorter sleep";
  EXPECT_EQ(keys_wait_end(now + 1s, std::nullopt), now + 1s) << "no Esc";
  EXPECT_EQ(keys_wait_end(std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace trimbench
