#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/board_record.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "certificate/testing/poppler.h"
#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
#include "records/testing/integrity_check.h"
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

  // benchview reading the records, with its standard streams on pipes.
  testing::PipeRun read_records(const std::vector<std::string>& arguments) const {
    return testing::run_with_pipes(BENCHVIEW_PATH, environment_, "", arguments);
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

// Every step of the board's calibration, each shown kept before the next.
void calibrate(Bench& bench, PtySession& view, const std::string& serial) {
  const std::vector<Connection> steps = steps_of(bench.board());
  for (std::size_t s = 0; s < steps.size(); ++s) {
    bench.step(steps[s]);
    ASSERT_TRUE(shows_kept(view, serial, 2 * static_cast<int>(s + 1))) << view.screen_text();
  }
}

// Whether the notice, over the rows it takes above the keys, holds the words, however they wrap.
bool notice_holds(const PtySession& view, const std::string& words) {
  std::string text;
  for (int row = 18; row <= 23; ++row) {
    std::istringstream row_words(view.row_text(row));
    for (std::string word; row_words >> word;) {
      text += " " + word;
    }
  }
  return text.find(words) != std::string::npos;
}

std::string certificate_text(const std::string& pdf) {
  std::string text;
  for (const std::string& page : testing::pdf_page_texts(pdf)) {
    text += page;
  }
  return text;
}

// A board calibrated with its serial number is a session in the user's data, not beside the
// bench: listed, exported and certified by later runs that know nothing of the bench, with the
// due date already passed told as the session starts and on the certificate.
TEST_F(RecordsEndToEnd, ACalibratedBoardIsListedExportedAndCertified) {
  const std::string serial = "517-'0042\"; x";
  const std::string leaks = data_.file("leaks.supp");
  std::ofstream(leaks) << "leak:libfontconfig.so\n";
  Bench bench(Board::m517, data_.path(), {"LSAN_OPTIONS=suppressions=" + leaks});
  {
    const std::unique_ptr<PtySession> view =
        bench.view(serial, {"--operator", "Ada", "--tolerance", "2", "--dvm-due", "2020-01-01"});
    ASSERT_TRUE(shows_kept(*view, serial, 0)) << view->screen_text();
    EXPECT_TRUE(notice_holds(*view,
                             "recording M-517 517-'0042\"; x from now; the DVM's calibration was "
                             "due on 2020-01-01"))
        << view->screen_text();
    calibrate(bench, *view, serial);
    view->type("q");
    ASSERT_TRUE(testing::exited_with(view->wait_exit(), 0)) << view->screen_text();
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(records_path));

  const testing::PipeRun history = bench.read_records({"--history"});
  EXPECT_TRUE(testing::exited_with(history.status, 0)) << history.errors;
  EXPECT_NE(history.output.find(serial), std::string::npos) << history.output;
  EXPECT_NE(history.output.find("Ada"), std::string::npos) << history.output;
  const testing::PipeRun other = bench.read_records({"--history", "another"});
  EXPECT_TRUE(testing::exited_with(other.status, 0)) << other.errors;
  EXPECT_EQ(other.output.find(serial), std::string::npos) << other.output;

  const testing::PipeRun exported = bench.read_records({"--export", "1"});
  EXPECT_TRUE(testing::exited_with(exported.status, 0)) << exported.errors;
  EXPECT_NE(exported.output.find("517-'0042\\\"; x"), std::string::npos) << exported.output;
  RecordStore store = RecordStore::open(records_path);
  const SessionRecord session = *store.session(1);
  EXPECT_EQ(session.serial, serial);
  EXPECT_EQ(session.operator_name, "Ada");
  EXPECT_EQ(session.rule.last_digits, 2);
  EXPECT_TRUE(session.ended_at);
  EXPECT_EQ(expect_readings_of(session, bench.state()), 2 * 2 * 6);

  const std::string pdf = data_.file("certificate.pdf");
  const testing::PipeRun certified = bench.read_records({"--certificate", "1", "-o", pdf});
  EXPECT_TRUE(testing::exited_with(certified.status, 0)) << certified.errors;
  const std::string text = certificate_text(pdf);
  for (const std::string& shown : {serial, std::string("Ada"), std::string("2020-01-01 (passed)"),
                                   std::string("INCOMPLETE")}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
}

// A file that is no record database is told in one line; the view goes on with its keys, and the
// file is left as it was.
TEST_F(RecordsEndToEnd, ADamagedFileIsToldAndLeftAsItIsWhileTheViewGoesOn) {
  std::filesystem::create_directories(data_.file("trimbench"));
  const std::string garbage(5000, 'x');
  std::ofstream(records_path) << garbage;
  Bench bench(Board::m517, data_.path());
  const std::unique_ptr<PtySession> view = bench.view("517-1");
  ASSERT_TRUE(view->wait_until([&] {
    return notice_holds(*view, ": is damaged or is not a record database; it is left as it is");
  })) << view->screen_text();
  EXPECT_TRUE(notice_holds(*view, "RECORDING 517-1: 0 kept, 1 waiting")) << view->screen_text();
  bench.step({0, CalibrationState::unipolar_voltage});
  view->type("r");
  ASSERT_TRUE(view->wait_for_text(1, "reference 10 V")) << view->screen_text();
  view->type("q");
  const std::optional<int> status = view->wait_exit();
  EXPECT_TRUE(testing::exited_with(status, 1));
  EXPECT_NE(
      view->screen_text().find("benchview: records: the session of 517-1 is not written whole"),
      std::string::npos)
      << view->screen_text();
  std::ifstream left(records_path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), garbage);
}

// A server that goes away is told in one line while the view goes on; what waited is written
// once it is back, and nothing is lost.
TEST_F(RecordsEndToEnd, AServerThatGoesAwayIsToldAndWrittenAgainOnceBack) {
  std::string why_not;
  std::optional<testing::PostgresServer> server = testing::PostgresServer::make(why_not);
  if (!server) {
    GTEST_SKIP() << why_not;
  }
  const std::string connection = server->connection();
  Bench bench(Board::m539, data_.path(), {"TRIMBENCH_RECORDS=" + connection});
  const std::unique_ptr<PtySession> view = bench.view("539-1");
  ASSERT_TRUE(shows_kept(*view, "539-1", 0)) << view->screen_text();
  const std::vector<Connection> steps = steps_of(bench.board());
  bench.step(steps[0]);
  ASSERT_TRUE(shows_kept(*view, "539-1", 2)) << view->screen_text();
  server->stop();
  bench.step(steps[1]);
  ASSERT_TRUE(view->wait_until([&] {
    return notice_holds(*view, "the server went away") && notice_holds(*view, "2 waiting");
  })) << view->screen_text();
  server->start();
  for (std::size_t s = 2; s < steps.size(); ++s) {
    bench.step(steps[s]);
  }
  ASSERT_TRUE(shows_kept(*view, "539-1", 2 * static_cast<int>(steps.size())))
      << view->screen_text();
  EXPECT_TRUE(notice_holds(*view, "records: written again")) << view->screen_text();
  view->type("q");
  EXPECT_TRUE(testing::exited_with(view->wait_exit(), 0)) << view->screen_text();
  RecordStore store = RecordStore::open(connection);
  const SessionRecord session = *store.session(store.history("539-1").at(0).id);
  EXPECT_EQ(expect_readings_of(session, bench.state()), 2 * static_cast<int>(steps.size()));
  EXPECT_TRUE(session.ended_at);
}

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
    ASSERT_EQ(testing::integrity_of(records_path), "ok\n");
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
  EXPECT_EQ(testing::integrity_of(records_path), "ok\n");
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
