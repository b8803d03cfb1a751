/*
 * Times the record store and the documents made from its records. Two benchmarks write one changed
 * reading per iteration to a store in a temporary folder, first directly and then through
 * SessionRecording, waiting until it is counted as kept. The three history benchmarks share one
 * large store, built by whichever runs first, and time reading it, making its table, and both
 * together. The certificate benchmark fills a session in memory and needs no store.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include "certificate/certificate.h"
#include "ports/testing/temp_dir.h"
#include "recording/session_recording.h"
#include "records/record_store.h"
#include "records/session_export.h"
#include "records/testing/sample_session.h"

namespace {

using namespace trimbench;

// One as-left reading committed to an SQLite file, as a bench writes each change.
void BM_RecordsCommittedStateChange(benchmark::State& state) {
  // The folder is declared before the store, so the store is destroyed first and its file is not
  // removed from under it.
  testing::TempDir folder;
  RecordStore store = RecordStore::open(folder.file("records.sqlite"));
  const SessionId id = store.begin_session(testing::sample_start(), new_session_key());
  std::int64_t reading = 49900;
  for (auto _ : state) {
    store.record_as_left(id, 0, "unipolar voltage", {{reading, 4}, reading, 0});
    // Runs from 49900 to 50000 and back to 49900, so each write differs from the one before it.
    reading = reading == 50000 ? 49900 : reading + 1;
  }
}
BENCHMARK(BM_RecordsCommittedStateChange)->Unit(benchmark::kMillisecond);

// The same change through the bench's way in: handed to the recording's writer, committed on
// its thread, and seen kept, as the view counts it.
void BM_RecordingStateChangeKept(benchmark::State& state) {
  testing::TempDir folder;
  const std::string path = folder.file("records.sqlite");
  // The opener holds path by reference, so path is declared first and outlives the recording.
  SessionRecording recording([&path] { return RecordStore::open(path); }, Board::m517,
                             RecordingPlan{"517-0042", "ann", "bench-1", {}, {}}, 0,
                             simulated_meters());
  BenchObservation reading{
      0, CalibrationState::unipolar_voltage, 49900, 1, 0, simulated_meter_name()};
  int kept = 0;
  for (auto _ : state) {
    recording.as_left(reading);
    ++kept;
    // Waiting for the exact count keeps one reading in flight at a time, so an iteration covers
    // the whole way from hand-over to kept and readings cannot pile up.
    recording.wait_for([kept](const RecordingStatus& now) { return now.readings_kept == kept; },
                       SessionRecording::Clock::now() + std::chrono::seconds(10));
    reading.reading = reading.reading == 50000 ? 49900 : reading.reading + 1;
  }
}
BENCHMARK(BM_RecordingStateChangeKept)->Unit(benchmark::kMillisecond);

// 100 000 sessions of 18 states each, made once for the history's benchmarks, as a store is
// after its last writer closed it.
RecordStore& store_of_100000_sessions() {
  // Statics are destroyed in reverse order, so the folder outlives the store that has its file
  // open.
  static const testing::TempDir folder;
  static RecordStore store = [] {
    RecordStore made = RecordStore::open(folder.file("records.sqlite"));
    Database& database = made.database();
    // One transaction around both inserts spares a commit for each, and the second reads the
    // sessions that the first has made.
    in_transaction(database, [&] {
      // Sessions start a minute apart and last 3 seconds. The serial repeats every 5000 rows,
      // which gives 20 sessions to each instrument.
      database.run(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
          " INSERT INTO sessions (session_key, board, serial, operator_name, bench, started_at,"
          " ended_at, rule_last_digits, rule_text, states, out_of_tolerance, not_done,"
          " found_out_of_tolerance, found_not_done)"
          " SELECT 'key' || i, 'M-517', '517-' || (i % 5000), 'ann', 'bench-1',"
          " 1769868309250 + i * 60000, 1769868309250 + i * 60000 + 3000, 0, 'On target', 18,"
          " i % 3, 0, i % 7, 0 FROM n");
      // The join without a condition pairs every session with k from 0 to 17, which makes
      // 1,800,000 rows. Integer division gives the channel: k = 7 becomes channel 2, 'state 1'.
      database.run(
          "WITH RECURSIVE s(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM s WHERE k < 17)"
          " INSERT INTO calibration_states (session_id, position, channel, state, target, unit,"
          " tolerance, found_reading, found_at, found_outcome, left_reading, left_at, outcome)"
          " SELECT id, k, k / 3, 'state ' || (k % 3), '4.9988', 'V', '0.0000', '4.9951',"
          " started_at, 'out of tolerance', '4.9988', started_at, 'in tolerance'"
          " FROM sessions, s");
    });
    // The log copied into the file.
    database.run("PRAGMA wal_checkpoint(TRUNCATE)", {}, [](const SqlRow&) {});
    return made;
  }();
  return store;
}

// The whole of --history: read, and made into its table.
void BM_RecordsHistoryOf100000Sessions(benchmark::State& state) {
  // Fetched before the loop, so that building the store is not timed.
  RecordStore& store = store_of_100000_sessions();
  for (auto _ : state) {
    // The table and the list it is made from are temporaries, so freeing them is part of the time
    // too.
    benchmark::DoNotOptimize(history_table(store.history()).size());
  }
}
BENCHMARK(BM_RecordsHistoryOf100000Sessions)->Unit(benchmark::kMillisecond);

// Its two halves.
void BM_RecordsHistoryReadOf100000Sessions(benchmark::State& state) {
  RecordStore& store = store_of_100000_sessions();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.history().size());
  }
}
BENCHMARK(BM_RecordsHistoryReadOf100000Sessions)->Unit(benchmark::kMillisecond);

void BM_RecordsHistoryTableOf100000Sessions(benchmark::State& state) {
  // Read once outside the loop, which leaves just the making of the table to be timed.
  const std::vector<SessionSummary> history = store_of_100000_sessions().history();
  for (auto _ : state) {
    benchmark::DoNotOptimize(history_table(history).size());
  }
}
BENCHMARK(BM_RecordsHistoryTableOf100000Sessions)->Unit(benchmark::kMillisecond);

// The certificate of a whole M-539 session: 8 channels in 3 states and a sweep of each.
void BM_RecordsCertificate(benchmark::State& state) {
  SessionRecord session;
  session.id = 1;
  session.key = "0123456789abcdef0123456789abcdef";
  session.board = "M-539";
  session.serial = "539-0001";
  session.operator_name = "ann";
  session.bench = "bench-1";
  session.started_at = testing::sample_time;
  session.rule_text = DecisionRule{}.text();
  session.meters = testing::sample_start().meters;
  constexpr std::array<const char*, 3> names{"unipolar voltage", "bipolar voltage", "current loop"};
  for (int channel = 0; channel < 8; ++channel) {
    for (const char* name : names) {
      // Each channel reads one last digit higher than the one before, from 49988 on channel 0,
      // equal to the target, to 49995 on channel 7. The same observation is used twice in the
      // state.
      const Observation seen{{49988 + channel, 4}, testing::sample_time, channel};
      session.states.push_back({{channel, name, {49988, 4}, "V"}, {0, 4}, seen, seen});
    }
    // Both ends are included, so a channel has 21 points. Step 0 pairs code 0 with -50 to one
    // place, and step 20 pairs code 4080 with 50; the reading is the same value to four places,
    // plus the channel number in its last digit.
    for (int step = 0; step <= 20; ++step) {
      session.sweep.push_back(
          {channel, step * 204, {step * 5 - 50, 1}, {step * 5000 - 50000 + channel, 4}, "V"});
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(certificate_pdf(session).size());
  }
}
BENCHMARK(BM_RecordsCertificate)->Unit(benchmark::kMillisecond);

}  // namespace
