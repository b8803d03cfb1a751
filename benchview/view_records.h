#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/shared_bench.h"
#include "benchview/bench_view.h"
#include "benchview/records_command.h"
#include "ports/descriptor.h"
#include "recording/record_follower.h"
#include "recording/session_recording.h"

namespace trimbench {

// What the live view records of the board on its bench: a session from the moment the board's
// serial number is given, which ends when the view ends, when another serial number is given or
// when the board is set back as found.
class ViewRecords {
 public:
  // Throws a Failure when the descriptor that tells of the writing cannot be had.
  ViewRecords(RecordsSettings settings, RecordLocation location, Board board);
  ~ViewRecords();
  ViewRecords(const ViewRecords&) = delete;
  ViewRecords& operator=(const ViewRecords&) = delete;

  // The serial number given on the command line, whose session the view starts with.
  const std::optional<std::string>& given_serial() const { return settings_.serial; }
  // A session of the board with this serial number from now, taking what the bench's record
  // holds already; the one before ends. The line that tells it, or why a serial number the
  // records cannot keep is refused.
  std::string start(const std::string& serial, const SharedBench& state, Milliseconds now);
  // On every pass of the view: hands the session the record's new readings. What the view is to
  // tell, when there is news: the session ended with the board, a failure to write, or writing
  // that goes on again.
  std::optional<std::string> follow(const SharedBench& state, Milliseconds now);
  RecordsLine line() const;
  // Readable once a session's writing has moved, until the next follow(): for the view's wait.
  int descriptor() const { return moved_->get(); }
  // At the view's end: ends the session and waits a few seconds at most for every session to be
  // written; the line to tell once the terminal is restored when one could not be.
  std::optional<std::string> finish(Milliseconds now);

  // The way in for a real bench's readings; none while nothing is recorded.
  SessionRecording* recording() { return current_.get(); }

 private:
  void end_current(Milliseconds now);

  // Shared with the writers' threads, which may outlive the view when a store does not answer.
  std::shared_ptr<Descriptor> moved_;
  RecordsSettings settings_;
  RecordLocation location_;
  Board board_;
  std::unique_ptr<SessionRecording> current_;
  RecordFollower follower_;
  std::vector<std::unique_ptr<SessionRecording>> ending_;  // ended, while still being written
  std::optional<std::string> fault_told_;
};

}  // namespace trimbench
