#include "benchview/live_view.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/board_record.h"
#include "bench/change_wait.h"
#include "bench/jig.h"
#include "benchview/bench_view.h"
#include "benchview/bench_watch.h"
#include "benchview/view_keys.h"
#include "terminal/frame_schedule.h"
#include "terminal/wake_sources.h"
#include "text/failure.h"

namespace trimbench {

namespace {

using Clock = Terminal::Clock;

// Who has the bench is asked of the kernel, so not on every frame.
constexpr auto holder_interval = std::chrono::seconds(1);
constexpr auto check_interval = std::chrono::seconds(1);
// The watch's thread looks again at least as often as the view checks, whatever the file holds.
static_assert(longest_sleep <= check_interval);

class LiveView {
 public:
  LiveView(Terminal& terminal, WakeSources& wakes, BenchFile bench, const BenchPlace& place,
           const LiveViewSetup& setup, ViewRecords& records)
      : terminal_(terminal),
        wakes_(wakes),
        name_(bench.state().header.board, load(bench.state().header.kind)),
        bench_(std::move(bench)),
        place_(place),
        records_(records),
        meters_(setup.meters, setup.open_meter),
        seen_changes_(load(bench_->state().changes)) {
    view_.blocks = setup.blocks;
    view_.meters = meters_.roles();
    // The bench's watch and the meters' news wake the terminal's sleep beside the keys.
    wakes_.add(watch_.descriptor());
    wakes_.add(records_.descriptor());
    for (const int descriptor : meters_.descriptors()) {
      wakes_.add(descriptor);
    }
  }
  ~LiveView() {
    for (const int descriptor : meters_.descriptors()) {
      wakes_.remove(descriptor);
    }
    wakes_.remove(records_.descriptor());
    wakes_.remove(watch_.descriptor());
  }
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  std::optional<std::string> run() {
    if (const std::optional<std::string>& serial = records_.given_serial()) {
      start_session(*serial);
    }
    Clock::time_point next_sample = terminal_.now();
    Clock::time_point next_holder = next_sample;
    for (;;) {
      if (!take_keys() || terminal_.input_ended()) {
        break;
      }
      const Clock::time_point now = terminal_.now();
      // What falls due within a frame is done now, as no sleep is shorter: so what is timed a
      // little apart shares one wake.
      const Clock::time_point due_by = now + FrameSchedule::frame_interval;
      keep_shared(now, due_by);
      if (left_ && !watch_.holds(left_->state())) {
        left_.reset();
      }
      if (due_by >= next_sample) {
        sample_meters();
        next_sample = now + MeterTrend::sample_interval;
      }
      if (due_by >= next_holder) {
        note_holder();
        next_holder = now + holder_interval;
      }
      follow_changes();
      // A real board's settled readings go into its record first, for the records to follow.
      take_readings();
      follow_records();
      if (dirty_) {
        // Asked only when something has moved, so following costs nothing while all stands.
        follow_program(view_.selection, bench_->state());
        note_restamps();
        draw_bench_view(bench_->state(), view_, holder_, screen_);
        terminal_.show(screen_, CursorShape::hidden);
        dirty_ = false;
      }
      // After a change, a frame without the watch, so that the writes of a burst wake nothing;
      // then a sleep until the bench changes, a key, or what is timed comes due. While the
      // watch has yet to let go of a bench left behind, it cannot tell of this one: a frame.
      if (left_) {
        watch_.watch(bench_->state(), seen_changes_);
      }
      if (settling_ || left_) {
        terminal_.wait_until(now + FrameSchedule::frame_interval);
      } else {
        watch_.watch(bench_->state(), seen_changes_);
        // Never sooner than a frame, though, whatever is timed.
        terminal_.wait_for_input(std::max(now + FrameSchedule::frame_interval,
                                          std::min({next_sample, next_holder, next_check_})));
      }
    }
    // The last screen stays, with what the last keys did, and the prompt comes below it; the
    // records' line only where a session was recorded.
    view_.ended = true;
    view_.serial_field.reset();
    if (records_.recording() == nullptr) {
      view_.records = {};
    }
    draw_bench_view(bench_->state(), view_, holder_, screen_);
    terminal_.finish(screen_);
    return records_.finish(now_milliseconds());
  }

 private:
  // False once a key ends the view.
  bool take_keys() {
    while (const std::optional<Key> key = terminal_.read_key()) {
      const KeyOutcome outcome = act_on_view_key(*key, view_, bench_->state());
      if (outcome == KeyOutcome::quit) {
        return false;
      }
      if (outcome == KeyOutcome::serial_given) {
        start_session(*view_.serial_field);
        view_.serial_field.reset();
      }
      dirty_ = dirty_ || outcome != KeyOutcome::ignored;
    }
    return true;
  }

  // A port write or another process's setting; the frame after one is drawn as well, for the
  // writes of the same burst that changed nothing.
  void follow_changes() {
    const std::uint64_t changes = load(bench_->state().changes);
    const bool moved = changes != seen_changes_;
    dirty_ = dirty_ || moved || settling_;
    settling_ = moved;
    seen_changes_ = changes;
  }

  static Milliseconds now_milliseconds() {
    return static_cast<Milliseconds>(wall_clock_milliseconds());
  }

  void start_session(const std::string& serial) {
    view_.notice = records_.start(serial, bench_->state(), now_milliseconds());
  }

  // The record's new readings to the session, and what the records have to tell.
  void follow_records() {
    if (std::optional<std::string> news = records_.follow(bench_->state(), now_milliseconds())) {
      view_.notice = std::move(*news);
      dirty_ = true;
    }
    RecordsLine line = records_.line();
    if (line != view_.records) {
      view_.records = std::move(line);
      dirty_ = true;
    }
  }

  void sample_meters() {
    for (const Meter meter : {Meter::dvm, Meter::dam}) {
      const RoleReading& role = meter_of(view_, meter);
      if (role.source == RoleReading::Source::simulated) {
        const MeterReading reading = read_meter(bench_->state(), meter);
        trend_of(view_, meter)
            .add(reading.status == MeterStatus::reading ? std::optional(reading.reading)
                                                        : std::nullopt);
      } else {
        trend_of(view_, meter)
            .add(role.reading && !role.measuring_other
                     ? std::optional(*role.reading * meter_resolution)
                     : std::nullopt);
      }
    }
    dirty_ = true;
  }

  // A reading's time that the clock, gone back, made earlier than the first: told once.
  void note_restamps() {
    const std::uint32_t now = restamped_states(bench_->state());
    if (const std::optional<std::string> notice = restamp_notice(restamped_, now)) {
      view_.notice = *notice;
    }
    restamped_ = now;
  }

  // What the SCPI meters have given, for the output that the program asks for now; on a real
  // board, a settled reading goes into the record.
  void take_readings() {
    const std::optional<ProgramAsks> asks = program_asks(bench_->state());
    meters_.follow(asks);
    if (!meters_.take() && !dirty_) {
      return;
    }
    view_.meters = meters_.roles();
    dirty_ = true;
    if (name_.kind != BenchKind::real_board || !asks || !asks->target) {
      return;
    }
    const RoleReading& role = meters_.role(asks->meter);
    const std::optional<Digits> settled = role.settled_reading();
    if (!settled || !role.identity) {
      return;
    }
    const ScpiIdentity& meter = *role.identity;
    record_real_reading(bench_->state(), {asks->channel, asks->state, *settled,
                                          meter.maker + "," + meter.model + "," + meter.serial +
                                              "," + meter.firmware,
                                          wall_clock_milliseconds()});
  }

  void note_holder() {
    std::optional<BenchHolder> holder = bench_->holder();
    if (holder != holder_) {
      holder_ = std::move(holder);
      dirty_ = true;
    }
  }

  // The record on every frame, since it is what is drawn, and without a word to the kernel; the
  // file once a second, soon enough for one removed or replaced. Either found unfit, the bench is
  // opened again, at most once a second, so a folder that stays unusable costs nothing.
  void keep_shared(Clock::time_point now, Clock::time_point due_by) {
    std::optional<std::string> found = bench_->record_fault();
    const bool in_record = found.has_value();
    if (!found && due_by >= next_check_) {
      next_check_ = now + check_interval;
      found = bench_->file_fault();
    }
    if (!found || due_by < next_reopen_) {
      return;
    }
    next_reopen_ = now + check_interval;
    const std::string what = "the bench file " + *found + "; ";
    try {
      // Without a wait for the lock, so that the view goes on drawing: it tries again a second
      // later.
      BenchFile fresh = BenchFile::open(name_, place_, BenchUse::view, "benchview",
                                        {.lock_wait = std::chrono::milliseconds::zero()});
      leave_bench();
      bench_.emplace(std::move(fresh));
      // Opening tells what it found in the record itself, when it is still there.
      const std::optional<std::string>& notice = bench_->notice();
      view_.notice =
          in_record && notice ? *notice : what + notice.value_or("the view opens the bench afresh");
    } catch (const Failure& error) {
      // Opening tells what the record holds itself.
      view_.notice = (in_record ? "" : what) + error.what() + "; the view tries again each second";
    }
    dirty_ = true;
  }

  // The watch is asked to let go of the bench but not waited for: a wake may not reach it, as on
  // a file cut short under it, and it looks again within its sleep's limit. Until it has, the
  // bench stays mapped. One left behind already is waited for, and let go as this one takes its
  // place.
  void leave_bench() {
    if (left_) {
      watch_.stop();
    }
    if (watch_.holds(bench_->state())) {
      left_.emplace(std::move(*bench_));
    }
  }

  Terminal& terminal_;
  WakeSources& wakes_;
  BenchName name_;
  std::optional<BenchFile> bench_;
  std::optional<BenchFile> left_;  // a bench opened before, that the watch may still touch
  BenchWatch watch_;               // after the benches, so that it ends before they are let go
  const BenchPlace& place_;
  ViewRecords& records_;
  ViewMeters meters_;
  BenchView view_;
  Screen screen_;
  std::optional<BenchHolder> holder_;
  std::uint64_t seen_changes_;
  std::uint32_t restamped_ = 0;
  bool settling_ = false;
  bool dirty_ = true;
  Clock::time_point next_check_{};
  Clock::time_point next_reopen_{};
};

}  // namespace

std::optional<std::string> show_bench_live(Terminal& terminal, WakeSources& wakes, BenchFile bench,
                                           const BenchPlace& place, const LiveViewSetup& setup,
                                           ViewRecords& records) {
  return LiveView(terminal, wakes, std::move(bench), place, setup, records).run();
}

}  // namespace trimbench
