#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bench/board_record.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
#include "records/sqlite_database.h"
#include "records/testing/postgres_server.h"
#include "terminal/testing/pty_session.h"

namespace trimbench {
namespace {

using testing::PtySession;

// The states a bench reads without a jumper to move: every channel's unipolar voltage and
// current loop, in the order the records hand them over.
std::vector<Connection> steps_of(Board board) {
  std::vector<Connection> steps;
  for (int channel = 0; channel < traits_of(board).channels; ++channel) {
    steps.push_back({channel, CalibrationState::unipolar_voltage});
    steps.push_back({channel, CalibrationState::current_loop});
  }
  return steps;
}

// One bench of a board, its view and its program, which the test plays by its port writes.
class Bench {
 public:
  Bench(Board board, const std::string& data_home, const std::vector<std::string>& more = {})
      : board_(board),
        program_(BenchFile::open(board, {runtime_.path(), "trimbench"}, BenchUse::program,
                                 "calibration")) {
    environment_ = {"TERM=xterm-256color", "LANG=C.UTF-8", "XDG_RUNTIME_DIR=" + runtime_.path(),
                    "XDG_DATA_HOME=" + data_home};
    environment_.insert(environment_.end(), more.begin(), more.end());
  }

  std::unique_ptr<PtySession> view(const std::string& serial,
                                   std::vector<std::string> arguments = {}) const {
    arguments.insert(arguments.begin(),
                     {"--board", std::string(traits_of(board_).key), "--serial", serial});
    return std::make_unique<PtySession>(BENCHVIEW_PATH, environment_, 25, 80, arguments);
  }

  void step(Connection connection) {
    testing::write_all(program_, testing::calibration_step(board_, connection));
  }

  // Every relay released, as between two boards: the bench keeps its readings only where the
  // routing changes, so that the next board's first step is taken whatever the last one was.
  void release_jig() {
    for (const std::uint16_t port : jig_of(board_).relay_ports) {
      program_.write(port, relays_released);
    }
  }

  SharedBench& state() { return program_.state(); }
  Board board() const { return board_; }

 private:
  testing::TempDir runtime_;
  Board board_;
  SimulatedBench program_;
  std::vector<std::string> environment_;
};

// The readings the view says it has kept, from the records' line; none before it shows one.
std::optional<int> kept(const PtySession& view, const std::string& serial) {
  static const std::regex line("RECORDING ([^:]*): ([0-9]+) kept");
  std::smatch found;
  const std::string row = view.row_text(23);
  if (!std::regex_search(row, found, line) || found[1] != serial) {
    return std::nullopt;
  }
  return std::stoi(found[2]);
}

bool shows_kept(PtySession& view, const std::string& serial, int readings) {
  return view.wait_until([&] { return kept(view, serial) == readings; });
}

std::string integrity_of(const std::string& path) {
  SqliteDatabase database(path);
  std::string result;
  database.run("PRAGMA integrity_check", {},
               [&](const SqlRow& row) { result += row.string(0) + "\n"; });
  return result;
}

// Every reading of the session is the bench's own; how many there are.
int expect_readings_of(const SessionRecord& session, const SharedBench& bench) {
  int readings = 0;
  for (const StateResult& result : session.states) {
    const CalibrationState state =
        result.plan.state == "unipolar voltage"  ? CalibrationState::unipolar_voltage
        : result.plan.state == "bipolar voltage" ? CalibrationState::bipolar_voltage
                                                 : CalibrationState::current_loop;
    const StateHistory history = state_history(bench, result.plan.channel, state);
    const auto expect_seen = [&](const std::optional<Observation>& kept,
                                 const std::optional<SeenReading>& seen) {
      if (!kept) {
        return;
      }
      ++readings;
      ASSERT_TRUE(seen) << result.plan.channel << " " << result.plan.state;
      EXPECT_EQ(*kept, (Observation{{seen->reading, 4},
                                    static_cast<Milliseconds>(*seen->at),
                                    seen->trimmer_position}));
    };
    expect_seen(result.as_found, history.as_found);
    expect_seen(result.as_left, history.as_left);
  }
  return readings;
}

class RecordsEndToEnd : public ::testing::Test {
 protected:
  testing::TempDir data_;
  std::string records_path = data_.file("trimbench/records.sqlite");
};

// benchview is killed at a random moment of a calibration, 200 times over: after it has shown a
// random number of readings kept, with the next step or two already under way. The file is
// sound, opens, and holds every reading it showed kept, each as the bench took it.
TEST_F(RecordsEndToEnd, AKillAtAnyMomentLosesNoReadingTheViewShowedKept) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  Bench bench(Board::m539, data_.path());
  const std::vector<Connection> steps = steps_of(bench.board());
  std::uniform_int_distribution<int> readings_before_kill(0, static_cast<int>(2 * steps.size()));
  std::uniform_int_distribution<std::size_t> steps_under_way(0, 2);
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    bench.release_jig();
    restore_as_found(bench.state());
    const std::string serial = "K" + std::to_string(run);
    const int wanted = readings_before_kill(random);
    std::optional<int> shown;
    {
      const std::unique_ptr<PtySession> view = bench.view(serial);
      std::size_t next = 0;
      // A few steps for each frame the view sends; once all are taken, the last again, which
      // wakes the view to show what it has kept and changes no reading.
      const auto step_on = [&] { bench.step(steps[std::min(next++, steps.size() - 1)]); };
      ASSERT_TRUE(view->wait_until([&] {
        shown = kept(*view, serial);
        if (shown >= wanted) {
          return true;
        }
        for (int burst = 0; shown && burst < 3; ++burst) {
          step_on();
        }
        return false;
      })) << view->screen_text();
      for (std::size_t more = steps_under_way(random); more > 0; --more) {
        step_on();
      }
      view->signal(SIGKILL);
      ASSERT_TRUE(view->wait_exit());
    }
    ASSERT_EQ(integrity_of(records_path), "ok\n");
    RecordStore store = RecordStore::open(records_path);
    const std::vector<SessionSummary> sessions = store.history(serial);
    ASSERT_LE(sessions.size(), 1u);
    if (*shown > 0) {
      ASSERT_EQ(sessions.size(), 1u);
    }
    if (!sessions.empty()) {
      EXPECT_GE(expect_readings_of(*store.session(sessions[0].id), bench.state()), *shown);
    }
  }
}

// Benches that write one store at once, step for step, each to its own session: every
// reading of every bench is there, and every session ended.
void expect_benches_lose_nothing(std::vector<std::unique_ptr<Bench>>& benches,
                                 const std::vector<std::string>& arguments,
                                 const std::function<RecordStore()>& open_store) {
  std::vector<std::unique_ptr<PtySession>> views;
  for (std::size_t b = 0; b < benches.size(); ++b) {
    views.push_back(benches[b]->view("bench " + std::to_string(b), arguments));
    ASSERT_TRUE(shows_kept(*views[b], "bench " + std::to_string(b), 0)) << views[b]->screen_text();
  }
  const std::vector<Connection> steps = steps_of(benches[0]->board());
  for (std::size_t s = 0; s < steps.size(); ++s) {
    for (const std::unique_ptr<Bench>& bench : benches) {
      bench->step(steps[s]);
    }
    for (std::size_t b = 0; b < benches.size(); ++b) {
      ASSERT_TRUE(shows_kept(*views[b], "bench " + std::to_string(b), 2 * static_cast<int>(s + 1)))
          << views[b]->screen_text();
    }
  }
  for (const std::unique_ptr<PtySession>& view : views) {
    view->type("q");
  }
  for (const std::unique_ptr<PtySession>& view : views) {
    EXPECT_TRUE(testing::exited_with(view->wait_exit(), 0)) << view->screen_text();
  }
  RecordStore store = open_store();
  EXPECT_EQ(store.history().size(), benches.size());
  for (std::size_t b = 0; b < benches.size(); ++b) {
    const std::vector<SessionSummary> own = store.history("bench " + std::to_string(b));
    ASSERT_EQ(own.size(), 1u);
    const SessionRecord session = *store.session(own[0].id);
    EXPECT_EQ(expect_readings_of(session, benches[b]->state()), 2 * static_cast<int>(steps.size()));
    EXPECT_TRUE(session.ended_at);
  }
}

TEST_F(RecordsEndToEnd, TwoViewsWritingOneFileLoseNothing) {
  std::vector<std::unique_ptr<Bench>> benches;
  benches.push_back(std::make_unique<Bench>(Board::m517, data_.path()));
  benches.push_back(std::make_unique<Bench>(Board::m517, data_.path()));
  expect_benches_lose_nothing(benches, {}, [&] { return RecordStore::open(records_path); });
  EXPECT_EQ(integrity_of(records_path), "ok\n");
}

TEST_F(RecordsEndToEnd, TenViewsWritingOnePostgresDatabaseLoseNothing) {
  std::string why_not;
  std::optional<testing::PostgresServer> server = testing::PostgresServer::make(why_not);
  if (!server) {
    GTEST_SKIP() << why_not;
  }
  const std::string connection = server->connection();
  std::vector<std::unique_ptr<Bench>> benches;
  for (int b = 0; b < 10; ++b) {
    benches.push_back(std::make_unique<Bench>(
        Board::m539, data_.path(), std::vector<std::string>{"TRIMBENCH_RECORDS=" + connection}));
  }
  expect_benches_lose_nothing(benches, {}, [&] { return RecordStore::open(connection); });
  EXPECT_FALSE(std::filesystem::exists(records_path));
}

}  // namespace
}  // namespace trimbench
