/*
 * Keeps at most one recording current and moves each one that ends onto a list, where it stays
 * until its writing is done. start() opens a recording and gives it the bench's record as it
 * stands, follow() passes on new readings and turns a change of fault into one line of news, and
 * finish() waits for what is left. Each recording gets a callback that signals an eventfd;
 * follow() empties it before it looks at a status, so a signal that comes later makes the
 * descriptor readable again.
 */
#include "benchview/view_records.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "bench/board_model.h"
#include "records/record_store.h"
#include "text/failure.h"

namespace trimbench {

namespace {

// How long the view's end waits for its sessions to be written.
constexpr auto last_writes_wait = std::chrono::seconds(3);
// The most of a serial number the notice row has room for.
constexpr std::size_t shown_serial_characters = 16;

// Printable ASCII as it is, anything else as '?', cut with '~' where it is too long.
std::string shown_serial(const std::string& serial) {
  std::string shown;
  for (const char c : serial) {
    shown += c >= ' ' && c <= '~' ? c : '?';
  }
  if (shown.size() > shown_serial_characters) {
    // Room is left for the mark: 18 characters become the first 15 and '~', 16 in all, while a
    // serial number of exactly 16 stays whole.
    shown.resize(shown_serial_characters - 1);
    shown += '~';
  }
  return shown;
}

// Makes the descriptor readable; only a full counter fails, and then it is readable already.
void tell(const Descriptor& moved) {
  // An eventfd takes eight bytes and adds them to its counter, hence the 64-bit one.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(moved.get(), &one, sizeof one);
}

// Reads the descriptor empty; a descriptor with nothing to read fails as it should.
void take_told(const Descriptor& moved) {
  // One read returns the whole count and sets it to zero, so any number of signals is cleared at
  // once.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t taken = ::read(moved.get(), &count, sizeof count);
}

std::string session_name(const SessionRecording& recording) {
  // The status may hold no session number yet, so the text has a form without one.
  const std::optional<SessionId> session = recording.status().session;
  return (session ? "session " + std::to_string(*session) : std::string("the session")) + " of " +
         shown_serial(recording.plan().serial);
}

}  // namespace

ViewRecords::ViewRecords(RecordsSettings settings, RecordLocation location, Board board)
    : moved_(std::make_shared<Descriptor>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))),
      settings_(std::move(settings)),
      location_(std::move(location)),
      board_(board) {
  if (!moved_->valid()) {
    throw Failure(failed_call("cannot follow the records' writing", errno));
  }
}

ViewRecords::~ViewRecords() = default;

void ViewRecords::end_current(Milliseconds now) {
  if (current_) {
    current_->end(now);
    // The move leaves current_ null, so ending again does nothing, as when finish() comes after
    // the board was set back.
    ending_.push_back(std::move(current_));
  }
}

std::string ViewRecords::start(const std::string& serial, const SharedBench& state,
                               Milliseconds now) {
  // Checked before anything is ended: a refused serial number leaves the current session running.
  if (std::optional<std::string> refusal =
          text_refusal("the serial number", serial, most_serial_characters)) {
    return *refusal;
  }
  end_current(now);
  const auto first = first_reading_time(state);
  // The session starts no later than the first reading it takes over: with a first reading at 900
  // and now at 1000, it starts at 900.
  const Milliseconds started = first ? std::min(now, static_cast<Milliseconds>(*first)) : now;
  // The callbacks hold copies of the location and of the shared descriptor, not this object, so
  // they stay valid after it is gone.
  current_ = std::make_unique<SessionRecording>(
      [location = location_] { return RecordStore::open(location); }, board_,
      recording_plan(settings_, serial), started, simulated_meters(), SessionRecording::usual_retry,
      [moved = moved_] { tell(*moved); });
  // A fresh follower carries over no place from the session before, so the new session gets the
  // record from its beginning.
  follower_ = RecordFollower();
  follower_.follow(state, *current_, static_cast<std::uint64_t>(now));
  std::string told =
      "recording " + std::string(traits_of(board_).name) + " " + shown_serial(serial) + " from now";
  if (const std::optional<std::string> passed = passed_due_dates(current_->plan(), started)) {
    told += "; " + *passed;
  }
  return told;
}

std::optional<std::string> ViewRecords::follow(const SharedBench& state, Milliseconds now) {
  take_told(*moved_);
  std::erase_if(ending_, [](const std::unique_ptr<SessionRecording>& recording) {
    return recording->status().ended;
  });
  if (current_ && !follower_.follow(state, *current_, static_cast<std::uint64_t>(now))) {
    // The name is taken first, because end_current() leaves current_ null. A change of fault is
    // not looked at on this pass and is told on a later one.
    const std::string ended = session_name(*current_);
    end_current(now);
    return "the board is set back as found: " + ended +
           " ends; S takes the next board's serial number";
  }
  // The current session's fault goes before those of the ending ones, and among these the one that
  // ended earliest is taken.
  std::optional<std::string> fault = current_ ? current_->status().fault : std::nullopt;
  for (const std::unique_ptr<SessionRecording>& ending : ending_) {
    fault = fault ? fault : ending->status().fault;
  }
  // The texts are compared, so a lasting fault is told once and a different one is told anew.
  if (fault == fault_told_) {
    return std::nullopt;
  }
  const bool was_failing = fault_told_.has_value();
  fault_told_ = fault;
  if (fault) {
    return "records: " + *fault;
  }
  return was_failing ? std::optional<std::string>("records: written again") : std::nullopt;
}

RecordsLine ViewRecords::line() const {
  if (!current_) {
    return {"NOT RECORDED (S)", false};
  }
  const RecordingStatus status = current_->status();
  std::string text = "RECORDING " + shown_serial(current_->plan().serial) + ": " +
                     std::to_string(status.readings_kept) + " kept";
  if (status.waiting > 0) {
    text += ", " + std::to_string(status.waiting) + " waiting";
  }
  return {text, status.waiting > 0 || status.fault.has_value()};
}

std::optional<std::string> ViewRecords::finish(Milliseconds now) {
  end_current(now);
  // One deadline serves all sessions, so the whole wait is bounded by it however many are still
  // ending.
  const auto deadline = SessionRecording::Clock::now() + last_writes_wait;
  std::optional<std::string> unwritten;
  for (const std::unique_ptr<SessionRecording>& ending : ending_) {
    if (ending->wait_ended(deadline)) {
      continue;
    }
    const std::string line = "records: " + session_name(*ending) + " is not written whole: " +
                             ending->status().fault.value_or("the store does not answer");
    unwritten = unwritten ? *unwritten + "; " + line : line;
  }
  return unwritten;
}

}  // namespace trimbench
