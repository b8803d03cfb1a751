/*
 * Records a session on a thread of its own, so that whoever hands over readings does not wait for
 * the store. Readings and the end become Changes in a shared inbox; the writer takes them out in
 * batches, passes them to a SessionRecorder and publishes a RecordingStatus, which callers read or
 * wait on under the same mutex. A meter's identity is queued ahead of the first reading that needs
 * it. Once the end has been asked for, later readings are ignored.
 */
#include "recording/session_recording.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "bench/board_model.h"
#include "records/records_error.h"

namespace trimbench {

namespace {

// It owns its label and reading, so it does not depend on the caller's observation once queued.
struct StateChange {
  bool as_found = false;
  int channel = 0;
  std::string state;
  Observation observation;
};

// The end travels through the same inbox as the readings, so it is handled after everything queued
// before it.
struct SessionEnd {
  Milliseconds at = 0;
};

using Change = std::variant<MeterIdentity, StateChange, SweepReading, SessionEnd>;

// How long the destructor gives a write under way to come to its end.
constexpr std::chrono::seconds last_write_wait{2};

std::size_t index_of(Meter meter) {
  return meter == Meter::dam ? 1 : 0;
}

}  // namespace

namespace recording_detail {

// What the recording and its writer's thread share, under its mutex.
struct WriterShared {
  std::mutex mutex;
  std::condition_variable wake;     // the writer: a change has come, or the stop
  std::condition_variable written;  // whoever waits: the status has moved
  // In the order handed over, which the writer keeps.
  std::vector<Change> inbox;
  // Once this is set the writer takes no further batch, and changes still in the inbox are not
  // written. A caller that needs them kept waits with wait_ended before letting the recording go.
  bool stopping = false;
  bool writer_done = false;
  RecordingStatus status;
};

}  // namespace recording_detail

namespace {

// The writer's thread: everything it touches is its own or under the shared mutex, so that it
// may outlive the recording when a store does not answer.
class SessionWriter {
 public:
  SessionWriter(std::shared_ptr<recording_detail::WriterShared> shared,
                SessionRecorder::StoreOpener open_store, SessionStart start,
                std::chrono::milliseconds retry, SessionRecording::StatusMoved status_moved)
      : shared_(std::move(shared)),
        open_store_(std::move(open_store)),
        start_(std::move(start)),
        retry_(retry),
        status_moved_(std::move(status_moved)) {}

  void run();

 private:
  void write(const Change& change);
  void publish();
  // Publishes and tells whoever asked to be told; the lock is the shared mutex's, held.
  void publish(std::unique_lock<std::mutex>& lock);

  std::shared_ptr<recording_detail::WriterShared> shared_;
  SessionRecorder::StoreOpener open_store_;
  SessionStart start_;
  std::chrono::milliseconds retry_;
  SessionRecording::StatusMoved status_moved_;
  // Empty until run has built it, and it stays empty if building it threw a RecordsError; write
  // needs it to be there.
  std::optional<SessionRecorder> recorder_;
  std::optional<std::string> refused_;  // the session itself: nothing can be written
  std::optional<std::string> refusal_;  // a change of the last batch
  // Readings the recorder took without throwing, whether or not they have reached the store yet.
  int readings_ = 0;
  bool end_asked_ = false;
};

// The last branch takes whatever the others do not, which is SessionEnd; a new kind of Change
// needs its own branch before it.
void SessionWriter::write(const Change& change) {
  std::visit(
      [this](const auto& each) {
        using Kind = std::decay_t<decltype(each)>;
        if constexpr (std::is_same_v<Kind, MeterIdentity>) {
          recorder_->meter(each);
        } else if constexpr (std::is_same_v<Kind, StateChange>) {
          if (each.as_found) {
            recorder_->as_found(each.channel, each.state, each.observation);
          } else {
            recorder_->as_left(each.channel, each.state, each.observation);
          }
          // Not reached when the recorder throws, so a refused reading is not counted.
          ++readings_;
        } else if constexpr (std::is_same_v<Kind, SweepReading>) {
          recorder_->sweep(each);
          ++readings_;
        } else {
          end_asked_ = true;
          recorder_->end(each.at);
        }
      },
      change);
}

// The shared mutex must be held.
void SessionWriter::publish() {
  RecordingStatus& status = shared_->status;
  status.session = recorder_ ? recorder_->id() : std::nullopt;
  status.waiting = recorder_ ? recorder_->waiting() : 0;
  // While changes wait, the old count stands: if 2 were kept and a third reading is still waiting,
  // readings_kept stays 2 until waiting falls to 0, then becomes 3.
  if (status.waiting == 0) {
    status.readings_kept = readings_;
  }
  // The gravest comes first: a session that could not begin, then a refused change, then the
  // recorder's own fault.
  status.fault = refused_    ? refused_
                 : refusal_  ? refusal_
                 : recorder_ ? recorder_->fault()
                             : std::nullopt;
  // A session that could not begin has no recorder and is never reported as ended, so wait_ended
  // then runs to its deadline.
  status.ended = end_asked_ && recorder_ && status.waiting == 0;
  shared_->written.notify_all();
}

void SessionWriter::publish(std::unique_lock<std::mutex>& lock) {
  publish();
  if (status_moved_) {
    // Told with the status free, so that whoever is told may read it at once.
    lock.unlock();
    status_moved_();
    lock.lock();
  }
}

void SessionWriter::run() {
  // Begun here, since beginning opens the store.
  try {
    // Done once only, as the opener and the start are moved away here.
    recorder_.emplace(std::move(open_store_), std::move(start_));
  } catch (const RecordsError& error) {
    refused_ = error.what();
  }
  std::unique_lock lock(shared_->mutex);
  publish(lock);
  // Tested before each sleep, so a change queued while the lock was released is found even though
  // its notification has gone by.
  const auto ready = [this] { return shared_->stopping || !shared_->inbox.empty(); };
  for (;;) {
    // With changes waiting for the store, the sleep lasts at most retry_; otherwise only a new
    // change or the stop ends it.
    if (recorder_ && recorder_->waiting() > 0) {
      shared_->wake.wait_for(lock, retry_, ready);
    } else {
      shared_->wake.wait(lock, ready);
    }
    if (shared_->stopping) {
      break;
    }
    std::vector<Change> changes;
    // Empties the inbox in one step, so the lock can be released and callers can go on posting
    // while the store is slow.
    changes.swap(shared_->inbox);
    lock.unlock();
    refusal_.reset();
    // Without a recorder the batch is dropped, which keeps the inbox from growing.
    if (recorder_) {
      // An empty batch means the timed wait ran out, so what is waiting is tried again.
      if (changes.empty()) {
        recorder_->flush();
      }
      for (const Change& change : changes) {
        // Caught for each change, so that one refusal does not stop the rest of the batch; the
        // last refusal is the one told.
        try {
          write(change);
        } catch (const RecordsError& error) {
          refusal_ = error.what();
        }
      }
    }
    lock.lock();
    publish(lock);
  }
  shared_->writer_done = true;
  shared_->written.notify_all();
}

}  // namespace

SessionRecording::SessionRecording(SessionRecorder::StoreOpener open_store, Board board,
                                   RecordingPlan plan, Milliseconds started_at,
                                   const KnownMeters& meters, std::chrono::milliseconds retry,
                                   StatusMoved status_moved)
    : board_(board),
      plan_(std::move(plan)),
      meters_(meters),
      shared_(std::make_shared<recording_detail::WriterShared>()) {
  auto writer = std::make_shared<SessionWriter>(shared_, std::move(open_store),
                                                session_start(board_, plan_, started_at, meters_),
                                                retry, std::move(status_moved));
  // The thread holds the writer, and the writer holds the shared state, so both live on if the
  // thread is detached.
  writer_ = std::thread([writer] { writer->run(); });
}

// A detached writer may still publish after its write returns, so whatever status_moved uses must
// outlive the recording.
SessionRecording::~SessionRecording() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_all();
  const bool done =
      shared_->written.wait_for(lock, last_write_wait, [this] { return shared_->writer_done; });
  lock.unlock();
  if (done) {
    writer_.join();
  } else {
    writer_.detach();
  }
}

void SessionRecording::hand_over(Meter meter, const MeterName& name) {
  // Compared with the last name seen in this meter's place, so a meter is queued once, and again
  // only when another takes over. The writer is not woken here; the reading posted next does that.
  std::optional<MeterName>& known = meters_[index_of(meter)];
  if (known == name) {
    return;
  }
  known = name;
  const std::lock_guard lock(shared_->mutex);
  shared_->inbox.emplace_back(meter_identity(meter, name, calibration_of(plan_, meter)));
}

namespace {

template <typename Item>
void post(recording_detail::WriterShared& shared, Item item) {
  const std::lock_guard lock(shared.mutex);
  shared.inbox.emplace_back(std::move(item));
  shared.wake.notify_one();
}

}  // namespace

void SessionRecording::as_found(const BenchObservation& observation) {
  if (ended_) {
    return;
  }
  // The state's calibration point decides which meter's place the name belongs to.
  hand_over(calibration_point(observation.state).meter, observation.meter);
  post(*shared_, StateChange{true, observation.channel, std::string(state_label(observation.state)),
                             observation_of(observation)});
}

void SessionRecording::as_left(const BenchObservation& observation) {
  if (ended_) {
    return;
  }
  hand_over(calibration_point(observation.state).meter, observation.meter);
  post(*shared_,
       StateChange{false, observation.channel, std::string(state_label(observation.state)),
                   observation_of(observation)});
}

void SessionRecording::sweep(const SweepStep& step) {
  if (ended_) {
    return;
  }
  hand_over(Meter::dvm, step.meter);
  post(*shared_,
       SweepReading{step.channel, step.code, reading_decimal(step.ideal),
                    reading_decimal(step.reading), std::string(unit_name(unit_of(Meter::dvm)))});
}

void SessionRecording::end(Milliseconds at) {
  if (ended_) {
    return;
  }
  ended_ = true;
  post(*shared_, SessionEnd{at});
}

// wanted runs with the mutex held, so it must judge by the status it is given and not call
// status() itself. The result is false if the deadline passes with the condition unmet.
bool SessionRecording::wait_for(const std::function<bool(const RecordingStatus&)>& wanted,
                                Clock::time_point deadline) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->written.wait_until(lock, deadline, [&] { return wanted(shared_->status); });
}

bool SessionRecording::wait_ended(Clock::time_point deadline) const {
  return wait_for([](const RecordingStatus& status) { return status.ended; }, deadline);
}

RecordingStatus SessionRecording::status() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

}  // namespace trimbench
