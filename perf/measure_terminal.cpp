// Measures the terminal edge with real programs in a pseudo-terminal, at the bench PC's pace:
// the processor time and the bytes sent while a program waits, and how soon a typed key shows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "processor_time.h"
#include "terminal/testing/pty_session.h"

namespace {

using trimbench::perf::processor_seconds;
using trimbench::testing::PtySession;
using Clock = PtySession::Clock;
using namespace std::chrono_literals;

constexpr auto settle_time = 500ms;
constexpr auto idle_time = 3s;
constexpr int key_rounds = 50;
// Keys come at a person's pace, slower than the frames, so each round sees the key's own delay.
constexpr auto between_keys = 100ms;

const std::vector<std::string> environment = {"TERM=xterm-256color", "TRIMBENCH_PACE=1"};

void measure_idle(const char* title, const std::string& program, int row, const char* text) {
  PtySession session(program, environment);
  if (!session.wait_for_text(row, text)) {
    std::printf("%s: the program did not show its screen\n", title);
    return;
  }
  session.read_until(Clock::now() + settle_time);
  const double processor_before = processor_seconds(session.pid());
  const std::size_t bytes_before = session.bytes_received();
  const auto start = Clock::now();
  session.read_until(start + idle_time);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double processor = processor_seconds(session.pid()) - processor_before;
  const std::size_t bytes = session.bytes_received() - bytes_before;
  std::printf("%s: %.2f %% of one core, %zu bytes in %.1f s (%.0f bytes/s)\n", title,
              100 * processor / seconds, bytes, seconds, static_cast<double>(bytes) / seconds);
}

struct Answers {
  int ready_row;
  std::string ready;  // the program waits for keys once its screen shows this
  int row;            // where the answers show
  std::vector<std::string> keys;
  std::vector<std::string> answers;  // the whole row once the key has been taken
};

// Types keys at a person's pace, each followed by its answer on screen, and reports how soon
// the answers showed.
void measure_answers(const char* title, const std::string& program, const Answers& test) {
  PtySession session(program, environment);
  if (!session.wait_for_text(test.ready_row, test.ready)) {
    std::printf("%s: the program did not show its screen\n", title);
    return;
  }
  std::vector<double> delays;
  for (int round = 0; round < key_rounds; ++round) {
    const auto turn = static_cast<std::size_t>(round) % test.keys.size();
    session.read_until(Clock::now() + between_keys);
    const auto typed = Clock::now();
    session.type(test.keys[turn]);
    if (!session.wait_until([&] { return session.row_text(test.row) == test.answers[turn]; })) {
      std::printf("%s: the answer did not show\n", title);
      return;
    }
    delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
  }
  std::sort(delays.begin(), delays.end());
  std::printf("%s, %d keys: fastest %.2f ms, median %.2f ms, slowest %.2f ms\n", title, key_rounds,
              delays.front(), delays[delays.size() / 2], delays.back());
}

}  // namespace

int main() {
  measure_idle("m517ex1 waiting at its prompt", M517EX1_PATH, 1, "Select D/A Channel");
  measure_idle("m517trim polling its keys, one cell blinking", M517TRIM_PATH, 3,
               "CALABRATION PROGRAM");
  measure_idle("M-539 polling its keys, one cell blinking", M539_PATH, 2, "CALABRATION PROGRAM");
  const std::string prompt = " Select D/A Channel (0-5):?";
  measure_answers("m517ex1, a digit typed at the prompt", M517EX1_PATH,
                  {1, prompt, 1, {"7", "\x7f"}, {prompt + " 7", prompt}});
  measure_answers("m517trim, + and - in its key loop", M517TRIM_PATH,
                  {3,
                   "CALABRATION PROGRAM",
                   9,
                   {"+", "-"},
                   {"          D/A CH =  1   Trim  VR 2 - 2   UNTILL DVM = 4.9988 V",
                    "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V"}});
  measure_answers("M-539, Right and Left in its key loop", M539_PATH,
                  {2,
                   "CALABRATION PROGRAM",
                   9,
                   {"\x1b[C", "\x1b[D"},
                   {"          D/A CH =  1   Trim  VR 2 - 2   UNTILL DVM = 4.9988 V",
                    "          D/A CH =  0   Trim  VR 1 - 2   UNTILL DVM = 4.9988 V"}});
}
