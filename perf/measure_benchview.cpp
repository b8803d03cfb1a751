// Measures benchview in a pseudo-terminal: the processor time and wake-ups it takes while nothing
// changes, alone, beside m517trim rewriting the same bytes on every poll, and reading a SCPI meter
// ten times a second, each beside a peer in the same spell; how soon a program's port write shows
// on its screen, and how soon a meter's reading does once it has left the meter.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_file.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "idle_use.h"
#include "ports/descriptor.h"
#include "ports/testing/temp_dir.h"
#include "served_instrument.h"
#include "terminal/frame_schedule.h"
#include "terminal/testing/pty_session.h"

namespace {

using trimbench::perf::idle_text;
using trimbench::perf::idle_use;
using trimbench::perf::Peer;
using trimbench::perf::scheduled;
using trimbench::testing::PtySession;
using Clock = PtySession::Clock;
using namespace std::chrono_literals;

constexpr auto settle_time = 500ms;
constexpr auto idle_time = 5s;
constexpr int write_rounds = 50;
// At random times, so that the writes meet every point of the view's frame cycle: 100 ms apart
// they would meet one point only, six frames on each time.
constexpr auto shortest_gap = 50ms;
constexpr double idle_target_percent = 0.05;
constexpr double meter_idle_target_percent = 0.1;
constexpr auto longest_gap = 300ms;

std::vector<std::string> environment(const trimbench::testing::TempDir& runtime) {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "TRIMBENCH_PACE=1",
          "XDG_RUNTIME_DIR=" + runtime.path()};
}

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

// The least that reading a meter ten times a second costs on this machine: a client that does
// nothing but the exchange, READ? and its reply with the meter pausing a tenth of a second
// before each, as benchview has it, on a thread of this process measured in the same spell.
class BareClient {
 public:
  explicit BareClient(const trimbench::perf::ServedInstrument& meter)
      : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
        stop_(::eventfd(0, EFD_CLOEXEC)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(meter.port()));
    const int on = 1;
    ready_ = socket_.valid() && stop_.valid() &&
             ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 &&
             exchange("TRIG:DEL 0.1\n", false);
    if (ready_) {
      thread_ = std::thread([this] { run(); });
    }
  }
  ~BareClient() {
    const std::uint64_t one = 1;
    if (thread_.joinable() &&
        ::write(stop_.get(), &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
      thread_.join();
    } else if (thread_.joinable()) {
      thread_.detach();
    }
  }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  bool ready() const { return ready_ && task_.load() != 0; }
  trimbench::perf::Scheduled scheduled() const {
    return trimbench::perf::scheduled_task("/proc/self/task/" + std::to_string(task_.load()));
  }

 private:
  // Sends the line and, for a query, takes its reply; false once the meter or a stop ends it.
  bool exchange(const char* line, bool query) {
    const std::size_t length = std::char_traits<char>::length(line);
    if (::send(socket_.get(), line, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
      return false;
    }
    if (!query) {
      return true;
    }
    std::array<pollfd, 2> wanted{{{socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}}};
    std::array<char, 256> reply;
    return ::poll(wanted.data(), wanted.size(), -1) > 0 && wanted[1].revents == 0 &&
           ::read(socket_.get(), reply.data(), reply.size()) > 0;
  }
  void run() {
    task_ = static_cast<pid_t>(::syscall(SYS_gettid));
    while (exchange("READ?\n", true)) {
    }
  }

  trimbench::Descriptor socket_;
  trimbench::Descriptor stop_;
  bool ready_ = false;
  std::atomic<pid_t> task_{0};
  std::thread thread_;
};

// What benchview is measured beside: m517trim, a SCPI meter, or nothing.
struct IdleSetting {
  const char* title;
  bool beside_m517trim = false;
  const trimbench::perf::ServedInstrument* meter = nullptr;
  double target_percent = idle_target_percent;
};

// False when benchview misses its target, or did not show its screen.
bool measure_idle(const IdleSetting& setting) {
  const trimbench::testing::TempDir runtime;
  const char* title = setting.title;
  std::optional<PtySession> program;
  if (setting.beside_m517trim) {
    program.emplace(M517TRIM_PATH, environment(runtime));
    program->wait_for_text(3, "CALABRATION PROGRAM");
  }
  std::vector<std::string> arguments{"--board", "m517"};
  if (setting.meter != nullptr) {
    arguments.insert(arguments.end(), {"--dvm", setting.meter->address()});
  }
  PtySession view(BENCHVIEW_PATH, environment(runtime), 25, 80, arguments);
  Peer peer;
  const bool shown =
      view.wait_for_text(1, "M-517 BENCH") && (setting.meter == nullptr || view.wait_until([&] {
        return view.screen_text().find("HP 34401A") != std::string::npos;
      }));
  std::optional<trimbench::perf::ServedInstrument> bare_meter;
  std::optional<BareClient> bare;
  if (setting.meter != nullptr) {
    bare.emplace(bare_meter.emplace());
  }
  if (!shown || !peer.ready()) {
    std::printf("%s: benchview or %s did not show its screen\n", title, Peer::command);
    return false;
  }
  if (bare && !view.wait_until([&] { return bare->ready(); })) {
    std::printf("%s: the bare client did not reach its meter\n", title);
    return false;
  }
  const auto read_all = [&](Clock::time_point until) {
    while (Clock::now() < until) {
      view.read_until(std::min(until, Clock::now() + 50ms));
      peer.read();
      if (program) {
        program->read_waiting();
      }
    }
  };
  read_all(Clock::now() + settle_time);
  const auto view_before = scheduled(view.pid());
  const auto peer_before = peer.scheduled();
  const auto bare_before = bare ? bare->scheduled() : trimbench::perf::Scheduled{};
  const std::size_t bytes_before = view.bytes_received();
  const auto start = Clock::now();
  read_all(start + idle_time);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto use = idle_use(view_before, scheduled(view.pid()), seconds);
  const auto peer_use = idle_use(peer_before, peer.scheduled(), seconds);
  const bool met = use.percent < setting.target_percent;
  std::printf("%s, %.1f s: %s, %zu bytes sent\n", title, seconds, idle_text(use).c_str(),
              view.bytes_received() - bytes_before);
  std::printf("  beside it %s: %s\n", Peer::command, idle_text(peer_use).c_str());
  if (bare) {
    const auto bare_use = idle_use(bare_before, bare->scheduled(), seconds);
    std::printf(
        "  beside it a bare client reading a meter of its own ten times a second: %s; "
        "benchview is %.2f times it\n",
        idle_text(bare_use).c_str(), use.percent / bare_use.percent);
  }
  std::printf("  %.2f times the peer; target under %.2f %%: %s\n", use.percent / peer_use.percent,
              setting.target_percent, verdict(met));
  return met;
}

// Writes a new code to channel 0 as a program would, and waits until the view shows it.
void measure_update() {
  const trimbench::testing::TempDir runtime;
  PtySession view(BENCHVIEW_PATH, environment(runtime), 25, 80, {"--board", "m517"});
  if (!view.wait_for_text(1, "M-517 BENCH")) {
    std::printf("benchview did not show its screen\n");
    return;
  }
  trimbench::SimulatedBench bench(
      trimbench::BenchFile::open(trimbench::Board::m517, {runtime.path(), "trimbench"},
                                 trimbench::BenchUse::program, "measure"));
  std::mt19937 random(517);
  std::uniform_int_distribution<Clock::rep> gap(Clock::duration(shortest_gap).count(),
                                                Clock::duration(longest_gap).count());
  std::vector<double> delays;
  for (int round = 0; round < write_rounds; ++round) {
    view.read_until(Clock::now() + Clock::duration(gap(random)));
    const int code = 1000 + round;
    char shown[16];
    std::snprintf(shown, sizeof shown, "%4d unipolar", code);
    const auto written = Clock::now();
    bench.write(704, static_cast<std::uint8_t>(code >> 8));
    bench.write(705, static_cast<std::uint8_t>(code & 0xff));
    if (!view.wait_until([&] { return view.row_text(3).find(shown) != std::string::npos; })) {
      std::printf("the write did not show\n");
      return;
    }
    delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
  }
  std::sort(delays.begin(), delays.end());
  std::printf(
      "a program's write on benchview's screen, %d writes: fastest %.2f ms, median %.2f "
      "ms, slowest %.2f ms\n",
      write_rounds, delays.front(), delays[delays.size() / 2], delays.back());
}

// Gives a SCPI meter a new reading, and times it from the reply that carried it to the panel.
// The view stands on the simulated bench with channel 0 routed to the DVM, so the panel shows
// each reading as it comes, settled or not.
bool measure_reading_to_panel() {
  const trimbench::testing::TempDir runtime;
  trimbench::SimulatedBench bench(
      trimbench::BenchFile::open(trimbench::Board::m517, {runtime.path(), "trimbench"},
                                 trimbench::BenchUse::program, "measure"));
  trimbench::testing::write_all(bench, trimbench::testing::m517_unipolar_step(15, 255));
  trimbench::perf::ServedInstrument meter;
  meter.set_reading(40000);
  PtySession view(BENCHVIEW_PATH, environment(runtime), 25, 80,
                  {"--board", "m517", "--dvm", meter.address()});
  if (!view.wait_for_text(21, "DVM 4.0000 V")) {
    std::printf("benchview did not show the meter's reading\n");
    return false;
  }
  std::mt19937 random(539);
  std::uniform_int_distribution<Clock::rep> gap(Clock::duration(shortest_gap).count(),
                                                Clock::duration(longest_gap).count());
  std::vector<double> delays;
  for (int round = 1; round <= write_rounds; ++round) {
    view.read_until(Clock::now() + Clock::duration(gap(random)));
    const std::int32_t digits = 40000 + round;
    char shown[32];
    std::snprintf(shown, sizeof shown, "DVM %d.%04d V", digits / 10000, digits % 10000);
    meter.set_reading(digits);
    if (!view.wait_until([&] { return view.row_text(21).find(shown) != std::string::npos; })) {
      std::printf("the reading did not show\n");
      return false;
    }
    const auto on_screen = Clock::now();
    const std::optional<Clock::time_point> sent = meter.sent();
    if (!sent) {
      std::printf("the reading showed before the meter sent it\n");
      return false;
    }
    delays.push_back(std::chrono::duration<double, std::milli>(on_screen - *sent).count());
  }
  std::sort(delays.begin(), delays.end());
  const double frame =
      std::chrono::duration<double, std::milli>(trimbench::FrameSchedule::frame_interval).count();
  const bool met = delays.back() < frame;
  std::printf(
      "a SCPI meter's reading on benchview's panel after it left the meter, %d readings: "
      "fastest %.2f ms, median %.2f ms, slowest %.2f ms; target under a frame (%.1f ms): %s\n",
      write_rounds, delays.front(), delays[delays.size() / 2], delays.back(), frame, verdict(met));
  return met;
}

}  // namespace

int main() {
  bool met = measure_idle({"benchview alone, nothing changing"});
  met = measure_idle({"benchview beside m517trim polling its keys", true}) && met;
  {
    trimbench::perf::ServedInstrument meter;
    meter.set_reading(49977);
    met = measure_idle({"benchview reading a SCPI meter ten times a second", false, &meter,
                        meter_idle_target_percent}) &&
          met;
  }
  measure_update();
  met = measure_reading_to_panel() && met;
  return met ? 0 : 1;
}
