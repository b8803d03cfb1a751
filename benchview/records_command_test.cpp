/*
 * Tests the records' options from the words of a command line down to the store. The
 * RecordsCommandTest cases run the whole benchview parser through parse or refusal and look at the
 * request or the error line. RecordsQueryTest fills an SQLite file in a temporary folder with one
 * sample session and runs queries on it, and SaveBenchRecordTest saves a simulated bench and reads
 * the session back. Expected statuses are 2 for a refused command line, 1 for a store or output
 * that fails and 0 for success.
 */
#include "benchview/records_command.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/board_record.h"
#include "bench/simulated_bench.h"
#include "bench/testing/step_writes.h"
#include "benchview/benchview_command.h"
#include "certificate/testing/poppler.h"
#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
#include "records/session_export.h"
#include "records/testing/sample_session.h"

namespace trimbench {
namespace {

using namespace std::chrono;

// Puts the program's name in front, as argv has it, and hands on records_setting in place of the
// environment's, so a test does not depend on the machine's variables. A refusal is checked for
// its form here but still returned, so callers must assert the request before they dereference it.
ParsedCommand parse(std::vector<const char*> words, const char* records_setting = nullptr) {
  words.insert(words.begin(), "benchview");
  std::ostringstream out;
  std::ostringstream errors;
  ParsedCommand command = parse_benchview_command(words, out, errors, records_setting);
  if (!command.request) {
    EXPECT_EQ(out.str(), "");
    // One line, naming the program.
    const std::string said = errors.str();
    EXPECT_TRUE(said.starts_with("benchview: ")) << said;
    // The first newline being the last character means exactly one line. Empty text would pass
    // this test too, since npos equals 0 - 1 in an unsigned size; the check of the prefix above is
    // what catches it.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
  return command;
}

// For command lines that must fail: checks the status and gives back the error text, so that the
// caller can compare it word for word.
std::string refusal(std::vector<const char*> words) {
  words.insert(words.begin(), "benchview");
  std::ostringstream out;
  std::ostringstream errors;
  const ParsedCommand command = parse_benchview_command(words, out, errors);
  EXPECT_FALSE(command.request);
  EXPECT_EQ(command.status, 2);
  return errors.str();
}

// The serial number holds quotes, a semicolon and a newline, and the name a letter outside ASCII:
// both must reach the plan unchanged. The DVM gets only a date and the DAM only an uncertainty, so
// meters swapped or mixed up would show.
TEST(RecordsCommandTest, TheRecordingOptionsGoIntoTheSession) {
  const ParsedCommand command =
      parse({"--board", "m539", "--serial", "539-'7\";\nDROP", "--operator", "Zoë", "--tolerance",
             "2", "--dvm-due", "2027-03-01", "--dam-uncertainty", "0.01 % + 2 uA"});
  ASSERT_TRUE(command.request);
  const BenchviewRequest& request = *command.request;
  EXPECT_FALSE(request.scripted());
  EXPECT_FALSE(request.query);
  EXPECT_EQ(request.records.serial, "539-'7\";\nDROP");
  EXPECT_EQ(request.records.operator_name, "Zoë");
  EXPECT_EQ(request.records.rule.last_digits, 2);
  EXPECT_EQ(request.records.meters[0].due, year{2027} / 3 / 1);
  EXPECT_EQ(request.records.meters[0].uncertainty, "");
  EXPECT_FALSE(request.records.meters[1].due);
  EXPECT_EQ(request.records.meters[1].uncertainty, "0.01 % + 2 uA");

  const RecordingPlan plan = recording_plan(request.records, *request.records.serial);
  EXPECT_EQ(plan.serial, "539-'7\";\nDROP");
  EXPECT_EQ(plan.operator_name, "Zoë");
  EXPECT_EQ(plan.bench, host_name());
  EXPECT_EQ(plan.rule.last_digits, 2);
}

// --save only reads the bench, as --dump does; with --reset it writes.
TEST(RecordsCommandTest, SaveOnlyLooksAtTheBench) {
  // The serial number is there because --save is refused without one.
  const ParsedCommand save = parse({"--board", "m517", "--serial", "1", "--save"});
  ASSERT_TRUE(save.request);
  EXPECT_TRUE(save.request->scripted());
  EXPECT_EQ(save.request->bench_use(), BenchUse::look);
  const ParsedCommand reset = parse({"--board", "m517", "--serial", "1", "--save", "--reset"});
  ASSERT_TRUE(reset.request);
  EXPECT_EQ(reset.request->bench_use(), BenchUse::view);
}

// recording_plan fills in the login name, not the parser, so the test goes as far as the plan. The
// tolerance of 1000 is the highest accepted; 1001 is among the refusals further down.
TEST(RecordsCommandTest, TheOperatorIsTheLoginNameAndTheRuleOnTargetWhenNotGiven) {
  const ParsedCommand command = parse({"--board", "m517"});
  ASSERT_TRUE(command.request);
  EXPECT_FALSE(command.request->records.serial);
  const RecordingPlan plan = recording_plan(command.request->records, "517-1");
  EXPECT_EQ(plan.operator_name, login_name());
  EXPECT_FALSE(plan.operator_name.empty());
  EXPECT_EQ(plan.rule.last_digits, 0);
  const ParsedCommand widest = parse({"--board", "m517", "--tolerance", "1000"});
  ASSERT_TRUE(widest.request);
  EXPECT_EQ(widest.request->records.rule.last_digits, 1000);
}

// The last two rows set option against setting both ways round, a database over a file and a file
// over a database, so the option must win by its place and not by its kind. The row with --history
// shows that a query's store is chosen by the same rule.
TEST(RecordsCommandTest, TheStoreIsTheOptionsElseTheSettingElseTheDefaultFile) {
  const struct {
    std::vector<const char*> words;
    const char* setting;
    DatabaseKind kind;
    std::string text;
  } cases[] = {
      {{"--board", "m517"}, nullptr, DatabaseKind::sqlite, ""},
      {{"--board", "m517"}, "/lab/records.sqlite", DatabaseKind::sqlite, "/lab/records.sqlite"},
      {{"--board", "m517"},
       "postgresql://lab/records",
       DatabaseKind::postgresql,
       "postgresql://lab/records"},
      {{"--history", "--records", "host=lab dbname=r"},
       "/lab/records.sqlite",
       DatabaseKind::postgresql,
       "host=lab dbname=r"},
      {{"--board", "m517", "--records", "/here.sqlite"},
       "postgresql://lab/records",
       DatabaseKind::sqlite,
       "/here.sqlite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "no setting");
    const ParsedCommand command = parse(c.words, c.setting);
    ASSERT_TRUE(command.request);
    EXPECT_EQ(command.request->records_location.kind, c.kind);
    EXPECT_EQ(command.request->records_location.text, c.text);
  }
}

// Each row also states the fields its query does not use, so a value that strays into another kind
// of query fails the test. None of the rows names a board, which a command line without a query
// must do.
TEST(RecordsCommandTest, TheQueriesAreReadWithoutABoard) {
  const struct {
    std::vector<const char*> words;
    RecordsQuery::Kind kind;
    std::optional<std::string> serial;
    SessionId session;
    ExportFormat format;
    std::string output;
  } cases[] = {
      {{"--history"}, RecordsQuery::Kind::history, std::nullopt, 0, ExportFormat::json, ""},
      {{"--history", "517-0042"},
       RecordsQuery::Kind::history,
       "517-0042",
       0,
       ExportFormat::json,
       ""},
      {{"--export", "12"},
       RecordsQuery::Kind::export_session,
       std::nullopt,
       12,
       ExportFormat::json,
       ""},
      {{"--export", "3", "--format", "csv"},
       RecordsQuery::Kind::export_session,
       std::nullopt,
       3,
       ExportFormat::csv,
       ""},
      {{"--certificate", "7", "-o", "c.pdf"},
       RecordsQuery::Kind::certificate,
       std::nullopt,
       7,
       ExportFormat::json,
       "c.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    const ParsedCommand command = parse(c.words);
    ASSERT_TRUE(command.request);
    // Asserted, not expected, because the next line dereferences it.
    ASSERT_TRUE(command.request->query);
    const RecordsQuery& query = *command.request->query;
    EXPECT_EQ(query.kind, c.kind);
    EXPECT_EQ(query.serial, c.serial);
    EXPECT_EQ(query.session, c.session);
    EXPECT_EQ(query.format, c.format);
    EXPECT_EQ(query.output, c.output);
  }
}

// The rows sit on the edges: 65 characters where 64 are allowed, -1 and 1001 around the range 0 to
// 1000, session 0 just below the first number. The byte 0xff occurs nowhere in UTF-8, and
// 2026-02-30 has the right form but is no day.
TEST(RecordsCommandTest, ABadRecordsOptionGetsOneLineThatNamesIt) {
  // Has to outlive the table, which keeps only a pointer to its characters.
  const std::string long_serial(65, '7');
  const struct {
    std::vector<const char*> words;
    std::string said;
  } cases[] = {
      {{}, "benchview: --board is required\n"},
      {{"--board", "m517", "--serial", long_serial.c_str()},
       "benchview: --serial: the serial number has 65 characters; at most 64 are kept\n"},
      {{"--board", "m517", "--serial", ""}, "benchview: --serial: the serial number is empty\n"},
      {{"--board", "m517", "--serial", "a\xff"},
       "benchview: --serial: the serial number is not UTF-8 text\n"},
      {{"--board", "m517", "--tolerance", "-1"},
       "benchview: --tolerance: -1 is not a count of digits from 0 to 1000\n"},
      {{"--board", "m517", "--tolerance", "1001"},
       "benchview: --tolerance: 1001 is not a count of digits from 0 to 1000\n"},
      {{"--board", "m517", "--tolerance", "2x"},
       "benchview: --tolerance: 2x is not a count of digits from 0 to 1000\n"},
      {{"--board", "m517", "--dam-due", "2026-02-30"},
       "benchview: --dam-due: 2026-02-30 is not a date as YYYY-MM-DD\n"},
      {{"--export", "0"}, "benchview: --export: 0 is not a session's number\n"},
      {{"--certificate", "x1", "-o", "c.pdf"},
       "benchview: --certificate: x1 is not a session's number\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    EXPECT_EQ(refusal(c.words), c.said);
  }
  // What the command line library refuses is one line too.
  for (const std::vector<const char*>& words : std::vector<std::vector<const char*>>{
           {"--board", "m517", "--save"},
           {"--history", "--reset"},
           {"--export", "1", "--certificate", "1", "-o", "c.pdf"},
           {"--certificate", "1"},
           {"--export", "1", "--format", "xml"},
           {"--board", "m517", "--serial", "1", "--history"},
       }) {
    // Only the form is checked, as the wording is CLI11's. The rows are --save without --serial, a
    // query with --reset, two queries at once, a certificate without its file, an unknown format,
    // and a query with --serial.
    const std::string said = refusal(words);
    EXPECT_TRUE(said.starts_with("benchview: ")) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
}

// The constructor writes one finished session and closes its store again, so each test opens the
// file afresh, as a new run of benchview would.
class RecordsQueryTest : public ::testing::Test {
 protected:
  RecordsQueryTest() {
    RecordStore store = RecordStore::open(location_);
    session_ = store.begin_session(testing::sample_start(), new_session_key());
    // As found goes in before as left for each change, then the sweep, and the end comes last,
    // 30000 ms after the sample's time.
    for (const testing::SampleChange& change : testing::sample_changes()) {
      store.record_as_found(session_, change.channel, change.state, change.found);
      store.record_as_left(session_, change.channel, change.state, change.left);
    }
    store.record_sweep(session_, testing::sample_sweep());
    store.end_session(session_, testing::sample_time + 30000);
  }

  struct Outcome {
    int status;
    std::string out;
    std::string errors;
  };

  // Runs one query on the fixture's store and keeps what it printed. The serial number is always
  // left out, so a history covers all sessions; it ignores the session number, for which the tests
  // pass 0.
  Outcome query(RecordsQuery::Kind kind, SessionId session,
                ExportFormat format = ExportFormat::json, const std::string& output = "") {
    std::ostringstream out;
    std::ostringstream errors;
    const int status =
        run_records_query({kind, std::nullopt, session, format, output}, location_, out, errors);
    return {status, out.str(), errors.str()};
  }

  // The order of these members matters: location_ is built from data_, and the constructor's body
  // uses both.
  testing::TempDir data_;
  RecordLocation location_ = record_location(data_.file("records.sqlite"));
  SessionId session_ = 0;
};

// The expected text comes from the same formatting functions applied to the store directly, so
// this holds that the command prints their result and nothing more. Looking for the serial number
// as well keeps two empty texts from passing as equal.
TEST_F(RecordsQueryTest, TheHistoryAndTheExportsAreTheStoresOwn) {
  RecordStore store = RecordStore::open(location_);
  const SessionRecord session = *store.session(session_);
  const Outcome history = query(RecordsQuery::Kind::history, 0);
  EXPECT_EQ(history.status, 0) << history.errors;
  EXPECT_EQ(history.out, history_table(store.history()));
  EXPECT_NE(history.out.find("517-0042"), std::string::npos) << history.out;

  const Outcome json = query(RecordsQuery::Kind::export_session, session_);
  EXPECT_EQ(json.status, 0) << json.errors;
  EXPECT_EQ(json.out, session_json(session));
  // Parsing shows that what was printed is one valid JSON document.
  EXPECT_EQ(nlohmann::json::parse(json.out)["serial"], "517-0042");

  const Outcome csv = query(RecordsQuery::Kind::export_session, session_, ExportFormat::csv);
  EXPECT_EQ(csv.status, 0) << csv.errors;
  EXPECT_EQ(csv.out, session_csv(session));
}

// The output streams must stay empty, since the certificate goes to the file alone. The pages are
// joined before the search so that the test does not depend on which page shows a value.
TEST_F(RecordsQueryTest, TheCertificateIsTheSessions) {
  const std::string pdf = data_.file("517-0042.pdf");
  const Outcome written = query(RecordsQuery::Kind::certificate, session_, ExportFormat::json, pdf);
  EXPECT_EQ(written.status, 0) << written.errors;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.errors, "");
  std::string text;
  for (const std::string& page : testing::pdf_page_texts(pdf)) {
    text += page;
  }
  for (const char* shown : {"517-0042", "ann", "bench-1", "4.9951 V", "4.9988 V"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
}

TEST_F(RecordsQueryTest, AQueryThatCannotBeAnsweredIsToldInOneLine) {
  // The store holds a single session, so the next number is sure to be missing.
  const Outcome missing = query(RecordsQuery::Kind::export_session, session_ + 1);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.errors, "benchview: " + location_.text + " holds no session " +
                                std::to_string(session_ + 1) + "\n");

  // The folder does not exist, so the file cannot be created. The reason's wording is left open
  // and only its form is checked.
  const Outcome certificate = query(RecordsQuery::Kind::certificate, session_, ExportFormat::json,
                                    data_.file("no such folder/c.pdf"));
  EXPECT_EQ(certificate.status, 1);
  EXPECT_TRUE(certificate.errors.starts_with("benchview: ")) << certificate.errors;
  EXPECT_EQ(certificate.errors.find('\n'), certificate.errors.size() - 1) << certificate.errors;

  // A damaged file is told, and left as it is.
  const std::string damaged = data_.file("damaged.sqlite");
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the store is opened.
  std::ofstream(damaged) << "not a database";
  std::ostringstream out;
  std::ostringstream errors;
  // An empty query is a history, but the kind makes no difference here, as opening the store
  // already fails.
  EXPECT_EQ(run_records_query({}, record_location(damaged), out, errors), 1);
  EXPECT_EQ(errors.str(), "benchview: " + damaged +
                              ": is damaged or is not a record database; it is left as it is\n");
  std::ifstream read_back(damaged);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read_back), {}), "not a database");
}

TEST_F(RecordsQueryTest, AnOutputThatCannotBeWrittenIsTold) {
  std::ostringstream out;
  // A stream already marked bad refuses each write, which stands for a full disk or a closed pipe.
  // The query itself succeeds, so the status of 1 can come only from the output.
  out.setstate(std::ios::badbit);
  std::ostringstream errors;
  EXPECT_EQ(run_records_query({}, location_, out, errors), 1);
  EXPECT_TRUE(errors.str().starts_with("benchview: cannot write the history")) << errors.str();
}

// --save: the bench's record as it stands is one session, ended, with every reading the bench
// took, each as it took it.
TEST(SaveBenchRecordTest, StoresTheRecordAsASessionOfItsOwn) {
  testing::TempDir data;
  const RecordLocation location = record_location(data.file("records.sqlite"));
  SimulatedBench bench(Board::m517);
  // Each step leaves an as-found and an as-left reading, so two states on channel 2 make the 4
  // readings expected below.
  for (const CalibrationState state :
       {CalibrationState::unipolar_voltage, CalibrationState::current_loop}) {
    testing::write_all(bench, testing::calibration_step(Board::m517, {2, state}));
  }
  RecordsSettings settings;
  settings.serial = "517-7";
  settings.operator_name = "Ada";
  settings.rule.last_digits = 3;
  std::ostringstream out;
  std::ostringstream errors;
  ASSERT_EQ(save_bench_record(bench.state(), settings, location, out, errors), 0) << errors.str();
  // The store is new, so the session gets number 1. No due date is set, so no note of a passed one
  // follows the count.
  EXPECT_EQ(out.str(), "session 1: M-517 517-7, 4 readings\n");
  EXPECT_EQ(errors.str(), "");
  RecordStore store = RecordStore::open(location);
  const SessionRecord session = *store.session(1);
  EXPECT_EQ(session.serial, "517-7");
  EXPECT_EQ(session.operator_name, "Ada");
  EXPECT_EQ(session.rule.last_digits, 3);
  EXPECT_TRUE(session.ended_at);
  const StateHistory taken = state_history(bench.state(), 2, CalibrationState::unipolar_voltage);
  ASSERT_TRUE(taken.as_found);
  // Unipolar voltage was calibrated first, so its as-found reading is the bench's earliest and
  // must be the session's start, rather than the time of saving.
  EXPECT_EQ(session.started_at, static_cast<Milliseconds>(*taken.as_found->at));
  // Counts what the store really holds, independent of the number that the command printed.
  int readings = 0;
  for (const StateResult& state : session.states) {
    readings += (state.as_found ? 1 : 0) + (state.as_left ? 1 : 0);
    if (state.plan.channel == 2 && state.plan.state == "unipolar voltage") {
      // The reading must come back with the time and trimmer position at which the bench took it,
      // not with those of the moment it was saved.
      EXPECT_EQ(state.as_found, (Observation{{taken.as_found->reading, 4},
                                             static_cast<Milliseconds>(*taken.as_found->at),
                                             taken.as_found->trimmer_position}));
    }
  }
  EXPECT_EQ(readings, 4);
}

// The store fails as it is opened, before a session exists, so the line says plainly "not saved"
// and names no session holding a part. The fault also ends the wait, so the test does not sit out
// the 30 seconds.
TEST(SaveBenchRecordTest, ARecordThatCannotBeSavedIsToldAndFails) {
  testing::TempDir data;
  const std::string damaged = data.file("records.sqlite");
  std::ofstream(damaged) << "not a database";
  SimulatedBench bench(Board::m517);
  RecordsSettings settings;
  settings.serial = "517-7";
  std::ostringstream out;
  std::ostringstream errors;
  EXPECT_EQ(save_bench_record(bench.state(), settings, record_location(damaged), out, errors), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(), "benchview: the record is not saved: " + damaged +
                              ": is damaged or is not a record database; it is left as it is\n");
}

}  // namespace
}  // namespace trimbench
