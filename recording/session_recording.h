#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "recording/bench_observation.h"
#include "recording/session_plan.h"
#include "records/session_recorder.h"

namespace trimbench {

namespace recording_detail {
struct WriterShared;
}

// How a session's writing stands, for the view to show.
struct RecordingStatus {
  std::optional<SessionId> session;  // once the store has begun it
  int readings_kept = 0;             // as found, as left and sweep readings, all in the store
  std::size_t waiting = 0;           // changes that wait for the store
  std::optional<std::string> fault;  // the last failure in one line, while it lasts
  bool ended = false;                // the session's end is in the store

  friend bool operator==(const RecordingStatus&, const RecordingStatus&) = default;
};

// One session of one board, written to its store while the bench runs: the one way in for the
// readings of either bench. Each change is handed over at once and written by a thread of the
// recording's own, each in its own transaction, so that the bench's view never waits for the
// store, however slow or gone it is; what cannot be written yet waits there and is tried again
// once a second.
class SessionRecording {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds usual_retry{1000};
  // Called on the writer's thread each time the status may have moved, so that a view may wake
  // to show it; it must neither wait long nor throw, and may be called after the recording is
  // gone.
  using StatusMoved = std::function<void()>;

  SessionRecording(SessionRecorder::StoreOpener open_store, Board board, RecordingPlan plan,
                   Milliseconds started_at, const KnownMeters& meters,
                   std::chrono::milliseconds retry = usual_retry, StatusMoved status_moved = {});
  // Stops the writing: what is not written by then stays unwritten (end() and wait_ended()
  // first). A store that does not answer is left to its thread, which the process's end ends.
  ~SessionRecording();
  SessionRecording(const SessionRecording&) = delete;
  SessionRecording& operator=(const SessionRecording&) = delete;

  // The state's meter is recorded too, whenever it names itself otherwise than before.
  void as_found(const BenchObservation& observation);
  void as_left(const BenchObservation& observation);
  void sweep(const SweepStep& step);
  // The session ends at `at`; nothing handed over after this is kept.
  void end(Milliseconds at);

  RecordingStatus status() const;
  // Waits until the status is as asked, or the deadline; whether it is.
  bool wait_for(const std::function<bool(const RecordingStatus&)>& wanted,
                Clock::time_point deadline) const;
  // Waits for the end to be written, until the deadline at most; whether it is.
  bool wait_ended(Clock::time_point deadline) const;
  const RecordingPlan& plan() const { return plan_; }
  Board board() const { return board_; }

 private:
  void hand_over(Meter meter, const MeterName& name);

  Board board_;
  RecordingPlan plan_;
  KnownMeters meters_;
  bool ended_ = false;
  std::shared_ptr<recording_detail::WriterShared> shared_;
  std::thread writer_;
};

}  // namespace trimbench
