// Measures m517trim and M-539 at the terminal, as real programs in a pseudo-terminal at the bench
// PC's pace: the processor time, wake-ups and bytes sent while both wait for keys side by side,
// beside a peer, over the same rounds, which cells those bytes draw, how soon a typed key shows,
// and how soon a started program shows its screen.
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "idle_use.h"
#include "terminal/testing/pty_session.h"

namespace {

using trimbench::perf::idle_text;
using trimbench::perf::idle_use;
using trimbench::perf::Peer;
using trimbench::perf::scheduled;
using trimbench::testing::PtySession;
using Clock = PtySession::Clock;
using namespace std::chrono_literals;

constexpr int rows = 25;
constexpr int columns = 80;
constexpr auto settle_time = 1s;
constexpr auto idle_time = 10s;
constexpr int idle_rounds = 3;
constexpr int key_count = 100;
// Keys come at a person's pace, slower than the frames, and at random times, so that every
// point of the blink cycle is met.
constexpr auto shortest_gap = 50ms;
constexpr auto longest_gap = 300ms;
constexpr int start_count = 20;

constexpr double idle_target_percent = 0.10;
constexpr double idle_target_ratio = 1.0;  // to the peer
constexpr double key_median_target_ms = 5;
constexpr double key_worst_target_ms = 17;
constexpr double first_frame_target_ms = 30;

const std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                              "TRIMBENCH_PACE=1"};

struct Program {
  const char* name;
  std::string path;
  int ready_row;
  std::string ready;  // the program polls its keys once its screen shows this
  int answer_row;     // where the keys show their effect
  std::vector<std::string> keys;
  std::vector<std::string> answers;  // the whole row once the key has been taken
};

using CellSet = std::set<std::pair<int, int>>;

std::vector<std::string> cell_texts(const PtySession& session) {
  std::vector<std::string> texts;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      texts.push_back(session.cell(row, column).text);
    }
  }
  return texts;
}

// The cells that output draws, blank or not: an emulator of its own starts with a mark in every
// cell and the cursor where the output found it (it moves the cursor relative to that), and a
// cell drawn has lost its mark.
CellSet cells_drawn(const std::string& output, PtySession::Cursor cursor) {
  constexpr char mark[] = "\u00a4";
  VTerm* terminal = vterm_new(rows, columns);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  for (int row = 1; row <= rows; ++row) {
    std::string line = "\x1b[" + std::to_string(row) + "H";
    for (int column = 1; column <= columns; ++column) {
      line += mark;
    }
    vterm_input_write(terminal, line.data(), line.size());
  }
  const std::string place =
      "\x1b[" + std::to_string(cursor.row) + ";" + std::to_string(cursor.column) + "H";
  vterm_input_write(terminal, place.data(), place.size());
  vterm_input_write(terminal, output.data(), output.size());
  vterm_screen_flush_damage(screen);
  CellSet drawn;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, {row, column}, &cell);
      if (cell.chars[0] != 0xA4) {
        drawn.insert({row + 1, column + 1});
      }
    }
  }
  vterm_free(terminal);
  return drawn;
}

using trimbench::perf::IdleUse;
using trimbench::perf::Scheduled;

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

// A program's idle use in one round, and the peer's over the same time.
struct IdleRound {
  IdleUse program;
  IdleUse peer;

  double ratio() const { return program.percent / peer.percent; }
  bool met() const { return program.percent < idle_target_percent && ratio() <= idle_target_ratio; }
};

class Measurement {
 public:
  explicit Measurement(const Program& program) : program_(program) {}

  const char* name() const { return program_.name; }
  // Each returns false when the program did not behave as measured, having said why.
  bool start_idle();
  bool keys();
  bool starts();
  bool all_met() const { return all_met_; }

  // While idle, what the program sends is taken as a terminal would; a cell seen to change
  // meanwhile blinks.
  void read_idle(Clock::time_point until);
  void settled();
  Scheduled idle_scheduled() const { return scheduled(idle_->pid()); }
  // The rounds, and the cells drawn over all of them.
  void report_idle(const std::vector<IdleRound>& rounds, double seconds);

 private:
  bool ready(PtySession& session) {
    if (session.wait_for_text(program_.ready_row, program_.ready)) {
      return true;
    }
    std::printf("  the program did not show its screen:\n%s", session.screen_text().c_str());
    return false;
  }

  bool whole_screen(const PtySession& session) const {
    std::vector<std::string> texts = cell_texts(session);
    for (const auto& [row, column] : blinking_) {
      texts[static_cast<std::size_t>((row - 1) * columns + column - 1)] =
          reference_[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    }
    return texts == reference_;
  }

  void report(bool met) { all_met_ = all_met_ && met; }

  const Program& program_;
  std::optional<PtySession> idle_;
  std::size_t bytes_before_ = 0;
  PtySession::Cursor cursor_before_{};
  // The screen of the program waiting for keys, and the cells on it that blink.
  std::vector<std::string> reference_;
  CellSet blinking_;
  bool all_met_ = true;
};

bool Measurement::start_idle() {
  idle_.emplace(program_.path, environment);
  return ready(*idle_);
}

void Measurement::read_idle(Clock::time_point until) {
  idle_->read_until(until);
  if (reference_.empty()) {
    return;
  }
  const std::vector<std::string> texts = cell_texts(*idle_);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != reference_[i]) {
      blinking_.insert({static_cast<int>(i) / columns + 1, static_cast<int>(i) % columns + 1});
    }
  }
}

void Measurement::settled() {
  reference_ = cell_texts(*idle_);
  bytes_before_ = idle_->bytes_received();
  cursor_before_ = idle_->cursor();
}

void Measurement::report_idle(const std::vector<IdleRound>& rounds, double seconds) {
  std::vector<double> percents;
  std::vector<double> ratios;
  bool every_round = true;
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    const IdleRound& round = rounds[i];
    std::printf("  idle, round %zu: %s, %.2f times the peer (%.3f %%, %.0f µs each)\n", i + 1,
                idle_text(round.program).c_str(), round.ratio(), round.peer.percent,
                round.peer.microseconds_per_wakeup);
    percents.push_back(round.program.percent);
    ratios.push_back(round.ratio());
    every_round = every_round && round.met();
  }
  const double percent = percentile(percents, 0.5);
  const double ratio = percentile(ratios, 0.5);
  const bool idle_met = percent < idle_target_percent && ratio <= idle_target_ratio;
  report(idle_met);
  std::printf(
      "    median %.3f %%, %.2f times the peer; targets under %.2f %% and at most %.1f times: %s"
      ", in every round: %s\n",
      percent, ratio, idle_target_percent, idle_target_ratio, verdict(idle_met),
      verdict(every_round));
  const std::string sent = idle_->received().substr(bytes_before_);
  const CellSet drawn = cells_drawn(sent, cursor_before_);
  const bool only_blinking =
      std::includes(blinking_.begin(), blinking_.end(), drawn.begin(), drawn.end());
  report(only_blinking);
  std::printf(
      "  sent while idle: %.0f bytes a second, drawing %zu cells, %zu of them blinking"
      "; target only blinking cells: %s\n",
      static_cast<double>(sent.size()) / seconds, drawn.size(),
      static_cast<std::size_t>(std::count_if(
          drawn.begin(), drawn.end(), [&](const auto& cell) { return blinking_.contains(cell); })),
      verdict(only_blinking));
  idle_.reset();
}

// Both programs wait for keys at once, each in a terminal of its own, beside the peer in a third,
// so that what else the machine does in a round moves all three alike. False when one did not
// behave as measured.
bool measure_idle(std::vector<Measurement>& measurements) {
  for (Measurement& measurement : measurements) {
    if (!measurement.start_idle()) {
      return false;
    }
  }
  Peer peer;
  if (!peer.ready()) {
    std::printf("  %s did not show its screen\n", Peer::command);
    return false;
  }
  const auto read_all = [&](Clock::time_point until) {
    while (Clock::now() < until) {
      for (Measurement& measurement : measurements) {
        measurement.read_idle(std::min(until, Clock::now() + 50ms));
      }
      peer.read();
    }
  };
  read_all(Clock::now() + settle_time);
  for (Measurement& measurement : measurements) {
    measurement.settled();
  }
  std::vector<std::vector<IdleRound>> rounds(measurements.size());
  const auto first = Clock::now();
  for (int round = 0; round < idle_rounds; ++round) {
    std::vector<Scheduled> before;
    for (const Measurement& measurement : measurements) {
      before.push_back(measurement.idle_scheduled());
    }
    const Scheduled peer_before = peer.scheduled();
    const auto start = Clock::now();
    read_all(start + idle_time);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const IdleUse peer_use = idle_use(peer_before, peer.scheduled(), seconds);
    for (std::size_t i = 0; i < measurements.size(); ++i) {
      rounds[i].push_back(
          {idle_use(before[i], measurements[i].idle_scheduled(), seconds), peer_use});
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
  std::printf("idle side by side, %d rounds of %.0f s beside %s\n", idle_rounds,
              std::chrono::duration<double>(idle_time).count(), Peer::command);
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    std::printf("%s\n", measurements[i].name());
    measurements[i].report_idle(rounds[i], seconds);
  }
  return true;
}

bool Measurement::keys() {
  PtySession session(program_.path, environment);
  if (!ready(session)) {
    return false;
  }
  std::mt19937 random(539);
  std::uniform_int_distribution<Clock::rep> gap(Clock::duration(shortest_gap).count(),
                                                Clock::duration(longest_gap).count());
  std::vector<double> delays;
  for (int round = 0; round < key_count; ++round) {
    const auto turn = static_cast<std::size_t>(round) % program_.keys.size();
    session.read_until(Clock::now() + Clock::duration(gap(random)));
    const auto typed = Clock::now();
    session.type(program_.keys[turn]);
    if (!session.wait_until(
            [&] { return session.row_text(program_.answer_row) == program_.answers[turn]; })) {
      std::printf("  the answer to a key did not show:\n%s", session.screen_text().c_str());
      return false;
    }
    delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
  }
  const double median = percentile(delays, 0.5);
  const double worst = percentile(delays, 1);
  const bool met = median < key_median_target_ms && worst < key_worst_target_ms;
  report(met);
  std::printf(
      "  key to screen, %d keys: median %.2f ms, 90th percentile %.2f ms, worst %.2f ms"
      "; targets under %.0f and %.0f ms: %s\n",
      key_count, median, percentile(delays, 0.9), worst, key_median_target_ms, key_worst_target_ms,
      verdict(met));
  return true;
}

bool Measurement::starts() {
  std::vector<double> times;
  for (int round = 0; round < start_count; ++round) {
    const auto start = Clock::now();
    PtySession session(program_.path, environment);
    if (!session.wait_until([&] { return whole_screen(session); })) {
      std::printf("  the whole screen did not show:\n%s", session.screen_text().c_str());
      return false;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double worst = percentile(times, 1);
  report(worst < first_frame_target_ms);
  std::printf(
      "  start to first whole frame, %d starts: median %.2f ms, worst %.2f ms"
      "; target under %.0f ms: %s\n",
      start_count, percentile(times, 0.5), worst, first_frame_target_ms,
      verdict(worst < first_frame_target_ms));
  return true;
}

}  // namespace

int main() {
  const auto channel_row = [](int channel) {
    return "          D/A CH =  " + std::to_string(channel) + "   Trim  VR " +
           std::to_string(channel + 1) + " - 2   UNTILL DVM = 4.9988 V";
  };
  const Program programs[] = {
      {"m517trim",
       M517TRIM_PATH,
       3,
       "CALABRATION PROGRAM",
       9,
       {"+", "-"},
       {channel_row(1), channel_row(0)}},
      {"M-539",
       M539_PATH,
       2,
       "CALABRATION PROGRAM",
       9,
       {"\x1b[C", "\x1b[D"},
       {channel_row(1), channel_row(0)}},
  };
  std::vector<Measurement> measurements(std::begin(programs), std::end(programs));
  bool measured = measure_idle(measurements);
  bool met = true;
  for (Measurement& measurement : measurements) {
    std::printf("%s\n", measurement.name());
    std::fflush(stdout);
    measured = measured && measurement.keys() && measurement.starts();
    met = met && measurement.all_met();
    std::fflush(stdout);
  }
  if (!measured) {
    return 2;
  }
  return met ? 0 : 1;
}
