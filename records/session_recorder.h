#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "records/record_store.h"

namespace trimbench {

// Writes one session to its store as it happens, for a program that must keep running whatever
// the store does. Each change is tried at once, in its own transaction; what cannot be written
// (a full disk, a server gone, a file that cannot be opened) waits, and is tried again with the
// next change or flush(), the store opened anew if it never was. What waits is one entry per
// meter, state and sweep step, the latest of each, so it never grows past the session itself.
class SessionRecorder {
 public:
  using StoreOpener = std::function<RecordStore()>;

  SessionRecorder(StoreOpener open_store, SessionStart start);

  // Each throws RecordsError for what cannot be kept (a text too long, a state that the
  // session does not have), and keeps the rest.
  void meter(const MeterIdentity& meter);
  void as_found(int channel, const std::string& state, const Observation& observation);
  void as_left(int channel, const std::string& state, const Observation& observation);
  void sweep(const SweepReading& reading);
  void end(Milliseconds ended_at);

  // Tries what waits; true when nothing does any more.
  bool flush();

  // The line of the last failure, until everything waiting is written.
  const std::optional<std::string>& fault() const { return fault_; }
  std::optional<SessionId> id() const { return id_; }
  std::size_t waiting() const;

 private:
  using StateKey = std::pair<int, std::string>;

  // Refuses at once what no store would take, so that only the store's failures wait.
  void check_state(int channel, const std::string& state, const Observation& observation) const;
  template <typename Write>
  bool attempt(Write write);

  StoreOpener open_store_;
  std::optional<RecordStore> store_;
  SessionStart start_;
  std::string key_;
  std::optional<SessionId> id_;
  std::map<std::string, MeterIdentity> meters_;
  std::map<StateKey, Observation> found_;
  std::map<StateKey, Observation> left_;
  std::map<std::pair<int, int>, SweepReading> sweep_;
  std::optional<Milliseconds> ended_at_;
  std::optional<std::string> fault_;
};

}  // namespace trimbench
