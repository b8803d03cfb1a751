/*
 * Checks the three exports of a session: the history table, the JSON and the CSV. The history gets
 * summaries written out by hand, while the JSON and CSV get a full record that recorded_sample
 * writes into a store in a temporary folder and reads back, so those checks also depend on what
 * the store keeps. CSV text passes through the small parser csv_rows, and single cells are then
 * looked up by their heading. Each test that needs a record makes its own, so changing one there
 * cannot disturb another test.
 */
#include "records/session_export.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
#include "records/testing/sample_session.h"

namespace trimbench {
namespace {

SessionRecord recorded_sample(const std::string& serial = "517-0042") {
  // Declared before the store, so destroyed after it: the folder outlives the store that has its
  // file there.
  testing::TempDir folder;
  RecordStore store = RecordStore::open(folder.file("records.sqlite"));
  const SessionId id = store.begin_session(testing::sample_start(serial), "0123456789abcdef");
  for (const testing::SampleChange& change : testing::sample_changes()) {
    store.record_as_found(id, change.channel, change.state, change.found);
    store.record_as_left(id, change.channel, change.state, change.left);
  }
  store.record_sweep(id, testing::sample_sweep());
  // One hour in milliseconds, so a start of 14:05:09.250 gives the end 15:05:09.250 that the JSON
  // and CSV tests expect.
  store.end_session(id, testing::sample_time + 3'600'000);
  // Returned by value, so the record remains usable once the store and the folder are gone.
  return *store.session(id);
}

// The fields of one CSV text, quoted fields undone; rows end in CR LF.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
  // Begins with one row of one empty field, so rows.back().back() exists from the first character
  // on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character; the second is skipped so
      // that it does not end the field. This test must come before the one for a closing quote.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        // Commas and line ends inside quotes are data and land here, which is how a serial with a
        // line break stays one field.
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      ++i;
      // The new row again starts with one empty field, ready for the next character.
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  // The CR LF after the last row has opened one more, empty row; it is dropped here. This relies
  // on the text ending in CR LF.
  rows.pop_back();
  return rows;
}

TEST(SessionExport, TheHistoryIsATableNewestFirst) {
  // The counts are states, out of tolerance, not done: {24, 5, 3} reads "incomplete, 5 out of
  // tolerance" and {24, 0, 3} just "incomplete". The sessions are already newest first, the second
  // being 86'400'000 ms, one day, older than the first.
  std::vector<SessionSummary> sessions{
      {12, testing::sample_time, "M-539", "539-1", "bob", {24, 0, 3}, {24, 5, 3}},
      {11,
       testing::sample_time - 86'400'000,
       "M-517",
       "517-0042\nx",
       "ann",
       {18, 0, 0},
       {18, 2, 0}},
      {9, 0, "M-517", "\u00e9", "Zo\u00eb", {18, 1, 0}, {18, 0, 0}},
  };
  EXPECT_EQ(
      history_table(sessions),
      "SESSION  STARTED               BOARD  SERIAL       OPERATOR  AS LEFT             AS FOUND\n"
      "     12  2026-01-31 14:05 UTC  M-539  539-1        bob       incomplete          "
      "incomplete, 5 out of tolerance\n"
      "     11  2026-01-30 14:05 UTC  M-517  517-0042\\nx  ann       all in tolerance    2 out of "
      "tolerance\n"
      "      9  1970-01-01 00:00 UTC  M-517  \u00e9            Zo\u00eb       1 out of tolerance  "
      "all in tolerance\n");
  EXPECT_EQ(history_table({}), "No sessions are recorded.\n");
}

TEST(SessionExport, JsonHoldsTheWholeSessionExactly) {
  const SessionRecord session = recorded_sample();
  // Parsing sorts an object's keys, so these comparisons ignore the order of fields; that is
  // checked on the raw text at the end.
  const nlohmann::json json = nlohmann::json::parse(session_json(session));
  EXPECT_EQ(json["session"], session.id);
  EXPECT_EQ(json["key"], "0123456789abcdef");
  EXPECT_EQ(json["board"], "M-517");
  EXPECT_EQ(json["serial"], "517-0042");
  EXPECT_EQ(json["operator"], "ann");
  EXPECT_EQ(json["bench"], "bench-1");
  EXPECT_EQ(json["started"], "2026-01-31T14:05:09.250Z");
  EXPECT_EQ(json["ended"], "2026-01-31T15:05:09.250Z");
  EXPECT_EQ(json["decision_rule"]["last_digits"], 2);
  EXPECT_EQ(json["decision_rule"]["text"], DecisionRule{2}.text());
  EXPECT_EQ(json["outcome"], "incomplete, 1 out of tolerance");
  // As found has more states out of tolerance than as left, 4 against 1, so swapping the two
  // outcomes would fail here.
  EXPECT_EQ(json["as_found_outcome"], "incomplete, 4 out of tolerance");
  ASSERT_EQ(json["meters"].size(), 2u);
  // The due date, 15 January, lies before the session's day, 31 January, hence due_passed is true.
  EXPECT_EQ(json["meters"][0],
            nlohmann::json::parse(R"({"role": "DAM", "maker": "simulated", "model": "DAM",
              "serial": "sim-2", "firmware": "1.0", "due": "2026-01-15", "due_passed": true,
              "uncertainty": ""})"));
  EXPECT_EQ(json["meters"][1]["due_passed"], false);
  ASSERT_EQ(json["states"].size(), 6u);
  // Readings are compared as strings, so a lost trailing zero in "4.0000" would fail. As left,
  // 4.0003 is 0.0003 from the target, more than the tolerance of 0.0002.
  EXPECT_EQ(json["states"][2], nlohmann::json::parse(R"({"channel": 0, "state": "current loop",
              "target": "4.0000", "unit": "mA", "tolerance": "0.0002",
              "as_found": {"reading": "3.9870", "at": "2026-01-31T14:05:25.250Z",
                           "trimmer_position": 12},
              "as_found_outcome": "out of tolerance",
              "as_left": {"reading": "4.0003", "at": "2026-01-31T14:05:29.250Z",
                          "trimmer_position": 400},
              "outcome": "out of tolerance"})"));
  EXPECT_EQ(json["states"][5]["as_left"], nullptr);
  EXPECT_EQ(json["states"][5]["outcome"], "not done");
  EXPECT_EQ(json["sweep"][1], nlohmann::json::parse(R"({"channel": 0, "code": 2047,
              "nominal": "2.5", "reading": "2.4991", "unit": "V"})"));
  // The fields come in the order a reader expects, the session's first.
  EXPECT_TRUE(session_json(session).starts_with("{\n  \"session\": "));
}

TEST(SessionExport, CsvIsOneTableWithARowPerSessionMeterStateAndStep) {
  // A comma, quotes and a line break in one serial: the characters that force a CSV field into
  // quotes.
  const std::string serial = "517,\"0042\"\nB";
  const std::string csv = session_csv(recorded_sample(serial));
  const std::vector<std::vector<std::string>> rows = csv_rows(csv);
  // Heading, session, meters, states and sweep steps, 13 rows in all: the session is row 1, meters
  // are 2 and 3, states 4 to 9, sweep steps 10 to 12.
  ASSERT_EQ(rows.size(), 1u + 1 + 2 + 6 + 3);
  const std::vector<std::string>& heading = rows[0];
  for (const auto& row : rows) {
    EXPECT_EQ(row.size(), heading.size());
  }
  const auto field = [&](std::size_t row, const std::string& column) {
    const auto at = std::find(heading.begin(), heading.end(), column);
    EXPECT_NE(at, heading.end()) << column;
    return rows[row][static_cast<std::size_t>(at - heading.begin())];
  };
  EXPECT_EQ(field(1, "record"), "session");
  // The serial comes back unchanged, line break included, where the history would show an escape.
  EXPECT_EQ(field(1, "serial"), serial);
  EXPECT_EQ(field(1, "rule"), DecisionRule{2}.text());
  EXPECT_EQ(field(1, "outcome"), "incomplete, 1 out of tolerance");
  EXPECT_EQ(field(1, "ended"), "2026-01-31T15:05:09.250Z");
  EXPECT_EQ(field(2, "record"), "meter");
  EXPECT_EQ(field(2, "role"), "DAM");
  EXPECT_EQ(field(2, "due"), "2026-01-15");
  EXPECT_EQ(field(2, "due_passed"), "yes");
  EXPECT_EQ(field(3, "due_passed"), "no");
  EXPECT_EQ(field(3, "uncertainty"), "0.002 % + 1 digit");
  EXPECT_EQ(field(4, "record"), "state");
  EXPECT_EQ(field(4, "state"), "unipolar voltage");
  EXPECT_EQ(field(4, "as_found"), "4.9951");
  EXPECT_EQ(field(4, "as_found_trimmer"), "-120");
  EXPECT_EQ(field(4, "as_found_outcome"), "out of tolerance");
  EXPECT_EQ(field(4, "as_left"), "4.9988");
  EXPECT_EQ(field(4, "as_left_at"), "2026-01-31T14:05:18.250Z");
  EXPECT_EQ(field(4, "outcome"), "in tolerance");
  EXPECT_EQ(field(9, "as_left"), "");
  EXPECT_EQ(field(9, "outcome"), "not done");
  EXPECT_EQ(field(12, "record"), "sweep");
  EXPECT_EQ(field(12, "code"), "4095");
  EXPECT_EQ(field(12, "nominal"), "5.0");
  EXPECT_EQ(field(12, "reading"), "4.9988");
  EXPECT_TRUE(csv.starts_with(
      "record,session,board,serial,operator,bench,started,ended,rule,outcome,as_found_outcome,"
      "role,maker,model,meter_serial,firmware,due,due_passed,uncertainty,channel,state,target,"
      "unit,tolerance,as_found,as_found_at,as_found_trimmer,as_left,as_left_at,as_left_trimmer,"
      "code,nominal,reading\r\n"));
}

// A real bench knows no trimmer's position: its readings are exported with the position empty.
TEST(SessionExport, AReadingWithoutATrimmerPositionLeavesItsFieldEmpty) {
  SessionRecord session = recorded_sample();
  // Stops the test before the lines below dereference an empty optional.
  ASSERT_TRUE(session.states[0].as_found && session.states[0].as_left);
  session.states[0].as_found->trimmer_position.reset();
  session.states[0].as_left->trimmer_position.reset();

  const std::vector<std::vector<std::string>> rows = csv_rows(session_csv(session));
  const std::vector<std::string>& heading = rows[0];
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(heading.begin(), heading.end(), name) -
                                    heading.begin());
  };
  // The reading must still be there: only the position's field becomes empty.
  EXPECT_EQ(rows[4][column("as_found")], "4.9951");
  EXPECT_EQ(rows[4][column("as_found_trimmer")], "");
  EXPECT_EQ(rows[4][column("as_left_trimmer")], "");

  const nlohmann::json json = nlohmann::json::parse(session_json(session));
  const nlohmann::json& state = json["states"][0];
  // JSON keeps the key with a null where the CSV has an empty field.
  EXPECT_TRUE(state["as_found"]["trimmer_position"].is_null());
  EXPECT_TRUE(state["as_left"]["trimmer_position"].is_null());
}

}  // namespace
}  // namespace trimbench
