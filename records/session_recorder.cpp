/*
 * Keeps the changes of one session in maps and drains them into the store. Each public change is
 * checked first, which may throw, then put in its map, then flush() is called. flush() begins the
 * session if it has no id yet, since each later write needs that id, and then empties the maps in
 * a fixed order, with the end of the session last. attempt() wraps each of these writes, opens the
 * store when there is none, and turns a RecordsError into fault_ and false.
 */
#include "records/session_recorder.h"

#include <array>

#include "records/records_error.h"

namespace trimbench {

// The key is made once and handed to begin_session() on each try, so a repeated begin carries the
// same key. The check reads start_, because the parameter has been moved from by then.
SessionRecorder::SessionRecorder(StoreOpener open_store, SessionStart start)
    : open_store_(std::move(open_store)), start_(std::move(start)), key_(new_session_key()) {
  if (const std::optional<std::string> refusal = start_refusal(start_)) {
    throw RecordsError(*refusal);
  }
  // The result is dropped on purpose of the design: a store that cannot be opened leaves a usable
  // recorder with a fault and no id.
  flush();
}

void SessionRecorder::meter(const MeterIdentity& identity) {
  if (const std::optional<std::string> refusal = meter_refusal(identity)) {
    throw RecordsError(*refusal);
  }
  // Keyed by role, so a second identity for a role replaces the one still waiting.
  meters_.insert_or_assign(identity.role, identity);
  flush();
}

void SessionRecorder::check_state(int channel, const std::string& state,
                                  const Observation& observation) const {
  if (const std::optional<std::string> refusal = observation_refusal(observation)) {
    throw RecordsError(*refusal);
  }
  // Channel and state have to match in the same plan; a state name known on another channel is
  // refused.
  for (const StatePlan& plan : start_.states) {
    if (plan.channel == channel && plan.state == state) {
      return;
    }
  }
  throw RecordsError("the session has no state " + printable_line(state) + " of channel " +
                     std::to_string(channel));
}

void SessionRecorder::as_found(int channel, const std::string& state,
                               const Observation& observation) {
  check_state(channel, state, observation);
  // This replaces a reading still waiting. One already written has left the map, so a newer
  // reading goes to the store as another write.
  found_.insert_or_assign(StateKey{channel, state}, observation);
  flush();
}

void SessionRecorder::as_left(int channel, const std::string& state,
                              const Observation& observation) {
  check_state(channel, state, observation);
  left_.insert_or_assign(StateKey{channel, state}, observation);
  flush();
}

void SessionRecorder::sweep(const SweepReading& reading) {
  if (const std::optional<std::string> refusal = sweep_refusal(reading)) {
    throw RecordsError(*refusal);
  }
  sweep_.insert_or_assign(std::pair{reading.channel, reading.code}, reading);
  flush();
}

void SessionRecorder::end(Milliseconds ended_at) {
  ended_at_ = ended_at;
  flush();
}

// The start counts as one entry until the session has an id.
std::size_t SessionRecorder::waiting() const {
  return (id_ ? 0 : 1) + meters_.size() + found_.size() + left_.size() + sweep_.size() +
         (ended_at_ ? 1 : 0);
}

template <typename Write>
bool SessionRecorder::attempt(Write write) {
  try {
    if (!store_) {
      // If the opener throws, store_ stays empty and the next attempt calls it again; once open,
      // the store is kept even when a write fails.
      store_.emplace(open_store_());
    }
    write(*store_);
    return true;
  } catch (const RecordsError& error) {
    fault_ = error.what();
    return false;
  }
}

bool SessionRecorder::flush() {
  if (!id_ && !attempt([&](RecordStore& store) { id_ = store.begin_session(start_, key_); })) {
    return false;
  }
  const auto write_each = [&](auto& waiting, auto write) {
    while (!waiting.empty()) {
      const auto first = waiting.begin();
      if (!attempt([&](RecordStore& store) { write(store, first->first, first->second); })) {
        return false;
      }
      // Erased only after its write succeeded. If the second of three entries fails, two remain,
      // and the next flush() resumes with the one that failed.
      waiting.erase(first);
    }
    return true;
  };
  // The && chain stops at the first failure, so the end is not written while any reading waits.
  const bool written =
      write_each(meters_,
                 [&](RecordStore& store, const std::string&, const MeterIdentity& identity) {
                   store.record_meter(*id_, identity);
                 }) &&
      write_each(found_,
                 [&](RecordStore& store, const StateKey& key, const Observation& observation) {
                   store.record_as_found(*id_, key.first, key.second, observation);
                 }) &&
      write_each(left_,
                 [&](RecordStore& store, const StateKey& key, const Observation& observation) {
                   store.record_as_left(*id_, key.first, key.second, observation);
                 }) &&
      write_each(sweep_,
                 [&](RecordStore& store, const std::pair<int, int>&, const SweepReading& reading) {
                   store.record_sweep(*id_, std::array<SweepReading, 1>{reading});
                 }) &&
      (!ended_at_ || attempt([&](RecordStore& store) { store.end_session(*id_, *ended_at_); }));
  if (!written) {
    return false;
  }
  // Reached only when everything is written, so an earlier failure keeps both the end time and the
  // fault.
  ended_at_.reset();
  fault_.reset();
  return true;
}

}  // namespace trimbench
