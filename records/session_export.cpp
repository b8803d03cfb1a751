/*
 * Turns records already read into text: a list of sessions into an aligned table, and one session
 * into JSON or CSV. The functions take their input as it is, touch no database and return the
 * whole text as one string. The table is made in two passes, first measuring and then writing, and
 * both must treat a cell alike for the columns to line up. JSON and CSV carry the same session,
 * meters, states and sweep, but JSON marks an absent value with null where CSV leaves the cell
 * empty.
 */
#include "records/session_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string_view>
#include <vector>

namespace trimbench {

namespace {

// Counts UTF-8 characters by passing over continuation bytes, those whose top two bits are 10. An
// "é" followed by "€" is five bytes and counts as 2. Padding by bytes would pull the following
// columns out of line.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    count += (static_cast<unsigned char>(c) & 0xc0u) != 0x80u ? 1 : 0;
  }
  return count;
}

// The characters of the text as the history shows it: control characters escaped.
std::size_t shown_width(std::string_view text) {
  // Must measure the same form that append_cell writes. Text that needs no escaping is counted
  // directly, which saves making a copy.
  return printable_as_is(text) ? characters(text) : characters(printable_line(text));
}

// The text as the history shows it, with the two spaces after it, in `width` characters.
void append_cell(std::string& line, std::string_view text, std::size_t width) {
  // The width must not be less than the characters of the shown text, since the difference is
  // unsigned and could wrap to a huge count. The first pass of history_table sees to that. With a
  // width of 8, "M-517" gets 3 spaces to fill the column and 2 as the gap.
  if (printable_as_is(text)) {
    line += text;
    line.append(width - characters(text) + 2, ' ');
  } else {
    const std::string shown = printable_line(text);
    line += shown;
    line.append(width - characters(shown) + 2, ' ');
  }
}

// Twenty characters hold any 64-bit number with its sign. The length is the distance from the
// start to where to_chars stopped, so 1234 gives 4, and no string is made.
std::size_t digits_of(SessionId id) {
  char digits[20];
  return static_cast<std::size_t>(std::to_chars(std::begin(digits), std::end(digits), id).ptr -
                                  digits);
}

std::string optional_instant(const std::optional<Milliseconds>& at) {
  return at ? utc_instant_text(*at) : "";
}

// Tells two absences apart: a state without a reading is null as a whole, while a reading taken
// without a trimmer position is an object with null in that one key.
nlohmann::ordered_json observation_json(const std::optional<Observation>& observation) {
  if (!observation) {
    return nullptr;
  }
  // The reading is written as text, so it does not pass through a binary floating-point number.
  // The trimmer key is put in at once, as null, so that it is there in every such object and in
  // the same place.
  nlohmann::ordered_json seen{{"reading", observation->reading.text()},
                              {"at", utc_instant_text(observation->at)},
                              {"trimmer_position", nullptr}};
  if (observation->trimmer_position) {
    seen["trimmer_position"] = *observation->trimmer_position;
  }
  return seen;
}

std::string due_text(const MeterIdentity& meter) {
  return meter.due ? date_text(*meter.due) : "";
}

// The columns of all four kinds of row, in the order they are written. The names are also the keys
// by which rows are filled, so a key in a row that is not spelled as here is silently left out of
// the output.
constexpr std::array<std::string_view, 33> csv_columns{"record",
                                                       "session",
                                                       "board",
                                                       "serial",
                                                       "operator",
                                                       "bench",
                                                       "started",
                                                       "ended",
                                                       "rule",
                                                       "outcome",
                                                       "as_found_outcome",
                                                       "role",
                                                       "maker",
                                                       "model",
                                                       "meter_serial",
                                                       "firmware",
                                                       "due",
                                                       "due_passed",
                                                       "uncertainty",
                                                       "channel",
                                                       "state",
                                                       "target",
                                                       "unit",
                                                       "tolerance",
                                                       "as_found",
                                                       "as_found_at",
                                                       "as_found_trimmer",
                                                       "as_left",
                                                       "as_left_at",
                                                       "as_left_trimmer",
                                                       "code",
                                                       "nominal",
                                                       "reading"};

// Text without a comma, quote or line break goes out unchanged. Otherwise it is put in quotes and
// each quote inside is doubled, so 6" becomes "6""". A line break stays inside the quoted field.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

using CsvRow = std::map<std::string_view, std::string>;

// Goes through the columns and not through the row, so the order of the map's keys does not matter
// and each row has 33 fields.
void add_csv_row(std::string& csv, const CsvRow& row) {
  for (std::size_t i = 0; i < csv_columns.size(); ++i) {
    const auto found = row.find(csv_columns[i]);
    // The comma is written whether or not the row has the column, so the cells after an empty one
    // keep their places.
    if (i > 0) {
      csv += ',';
    }
    if (found != row.end()) {
      csv += csv_field(found->second);
    }
  }
  csv += "\r\n";
}

// Empty both when there is no reading and when the reading has no trimmer position; the reading's
// own column tells the two apart.
std::string trimmer_text(const std::optional<Observation>& observation) {
  return observation && observation->trimmer_position
             ? std::to_string(*observation->trimmer_position)
             : "";
}

}  // namespace

// Keeps the sessions in the order given. The first loop finds the width of each column, the second
// writes the rows. An empty list gives a sentence in place of a bare heading.
std::string history_table(std::span<const SessionSummary> sessions) {
  if (sessions.empty()) {
    return "No sessions are recorded.\n";
  }
  constexpr std::array<std::string_view, 7> heading{"SESSION",  "STARTED", "BOARD",   "SERIAL",
                                                    "OPERATOR", "AS LEFT", "AS FOUND"};
  std::array<std::size_t, heading.size()> widths{};
  // Each column starts as wide as its heading, so that short values never make it narrower than
  // that.
  std::ranges::transform(heading, widths.begin(), &std::string_view::size);
  // One sample is measured for all rows, which relies on the text of a minute having the same
  // length for each instant.
  const std::size_t minute_width = utc_minute_text(0).size();
  std::string scratch;
  for (const SessionSummary& session : sessions) {
    scratch.clear();
    session.as_left.append_text(scratch);
    // One fewer than the headings: the last column has nothing after it to line up, so it is not
    // measured or padded. The scratch text is reused for each session, which keeps its buffer.
    const std::array<std::size_t, heading.size() - 1> lengths{digits_of(session.id),
                                                              minute_width,
                                                              shown_width(session.board),
                                                              shown_width(session.serial),
                                                              shown_width(session.operator_name),
                                                              scratch.size()};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      widths[i] = std::max(widths[i], lengths[i]);
    }
  }
  // Written straight into the table, with no text of its own for any cell: the history may
  // hold a hundred thousand sessions.
  std::string table;
  // One row more than the sessions, for the heading. Of the 40 spare bytes, 12 go to the six gaps
  // and 1 to the line end; the other 27 leave room for as-found text longer than its heading. It
  // is an estimate: characters of several bytes can exceed it, and the string then grows.
  table.reserve((sessions.size() + 1) *
                (std::accumulate(widths.begin(), widths.end(), std::size_t{0}) + 40));
  // The session column is aligned to the right, so its spaces come first, here and in the rows. In
  // a column 7 wide, session 42 gets five spaces before it.
  table.append(widths[0] - heading[0].size(), ' ');
  table += heading[0];
  table += "  ";
  // Takes the columns between the first and the last, which are both written separately: the first
  // for its alignment, the last to end the line without trailing spaces.
  for (std::size_t i = 1; i + 1 < heading.size(); ++i) {
    append_cell(table, heading[i], widths[i]);
  }
  table += heading.back();
  table += '\n';
  for (const SessionSummary& session : sessions) {
    char id[20];
    char* id_end = std::to_chars(std::begin(id), std::end(id), session.id).ptr;
    table.append(widths[0] - static_cast<std::size_t>(id_end - id), ' ');
    table.append(id, id_end);
    table += "  ";
    append_utc_minute(table, session.started_at);
    table.append(widths[1] - minute_width + 2, ' ');
    append_cell(table, session.board, widths[2]);
    append_cell(table, session.serial, widths[3]);
    append_cell(table, session.operator_name, widths[4]);
    // The counts are written straight into the table, so their length is known only from how much
    // the table grew. That is a length in bytes, as the scratch text was measured.
    const std::size_t outcome_start = table.size();
    session.as_left.append_text(table);
    table.append(widths[5] - (table.size() - outcome_start) + 2, ' ');
    session.as_found.append_text(table);
    table += '\n';
  }
  return table;
}

std::string session_json(const SessionRecord& session) {
  // Made as an array from the start, so that a session without meters gives an empty list and not
  // null. The states and the sweep are treated the same way.
  nlohmann::ordered_json meters = nlohmann::ordered_json::array();
  for (const MeterIdentity& meter : session.meters) {
    // A meter's due date is judged against the start of the session, not against today, so
    // exporting an old session again gives the same answer.
    meters.push_back({{"role", meter.role},
                      {"maker", meter.maker},
                      {"model", meter.model},
                      {"serial", meter.serial},
                      {"firmware", meter.firmware},
                      {"due", meter.due ? nlohmann::ordered_json(due_text(meter)) : nullptr},
                      {"due_passed", due_passed(meter, session.started_at)},
                      {"uncertainty", meter.uncertainty}});
  }
  nlohmann::ordered_json states = nlohmann::ordered_json::array();
  for (const StateResult& state : session.states) {
    // Target and tolerance are texts, like the readings. The as-found and as-left outcomes stand
    // side by side, so a reader can see what the adjustment changed.
    states.push_back({{"channel", state.plan.channel},
                      {"state", state.plan.state},
                      {"target", state.plan.target.text()},
                      {"unit", state.plan.unit},
                      {"tolerance", state.tolerance.text()},
                      {"as_found", observation_json(state.as_found)},
                      {"as_found_outcome", outcome_text(state.as_found_outcome())},
                      {"as_left", observation_json(state.as_left)},
                      {"outcome", outcome_text(state.outcome())}});
  }
  nlohmann::ordered_json sweep = nlohmann::ordered_json::array();
  for (const SweepReading& reading : session.sweep) {
    sweep.push_back({{"channel", reading.channel},
                     {"code", reading.code},
                     {"nominal", reading.nominal.text()},
                     {"reading", reading.reading.text()},
                     {"unit", reading.unit}});
  }
  // The keys keep this order in the output, because ordered_json holds them as inserted. Both
  // outcome texts are counted anew from the session's states.
  const nlohmann::ordered_json whole{
      {"session", session.id},
      {"key", session.key},
      {"board", session.board},
      {"serial", session.serial},
      {"operator", session.operator_name},
      {"bench", session.bench},
      {"started", utc_instant_text(session.started_at)},
      {"ended",
       session.ended_at ? nlohmann::ordered_json(utc_instant_text(*session.ended_at)) : nullptr},
      {"decision_rule", {{"last_digits", session.rule.last_digits}, {"text", session.rule_text}}},
      {"outcome", as_left_counts(session).text()},
      {"as_found_outcome", as_found_counts(session).text()},
      {"meters", meters},
      {"states", states},
      {"sweep", sweep}};
  // Indents by two spaces and leaves characters beyond ASCII as they are. Bytes that are not valid
  // UTF-8 become the replacement character; with the library's default handler, one such byte in a
  // name would make the whole export throw.
  return whole.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Four kinds of row share one table, and the first column says which kind a row is. The session
// comes first, then its meters, states and sweep steps, each in the order the record holds them.
std::string session_csv(const SessionRecord& session) {
  std::string csv;
  // The names have no character that needs quoting, so they are written without csv_field.
  for (std::size_t i = 0; i < csv_columns.size(); ++i) {
    csv += i > 0 ? "," : "";
    csv += csv_columns[i];
  }
  csv += "\r\n";
  const std::string id = std::to_string(session.id);
  // Here "serial" is the board's; a meter's goes to "meter_serial", so the two never share a
  // column. The outcome cells of this row hold the counts over all states, while those of a state
  // row hold that state's own outcome.
  add_csv_row(csv, {{"record", "session"},
                    {"session", id},
                    {"board", session.board},
                    {"serial", session.serial},
                    {"operator", session.operator_name},
                    {"bench", session.bench},
                    {"started", utc_instant_text(session.started_at)},
                    {"ended", optional_instant(session.ended_at)},
                    {"rule", session.rule_text},
                    {"outcome", as_left_counts(session).text()},
                    {"as_found_outcome", as_found_counts(session).text()}});
  for (const MeterIdentity& meter : session.meters) {
    add_csv_row(csv, {{"record", "meter"},
                      {"session", id},
                      {"role", meter.role},
                      {"maker", meter.maker},
                      {"model", meter.model},
                      {"meter_serial", meter.serial},
                      {"firmware", meter.firmware},
                      {"due", due_text(meter)},
                      {"due_passed", due_passed(meter, session.started_at) ? "yes" : "no"},
                      {"uncertainty", meter.uncertainty}});
  }
  for (const StateResult& state : session.states) {
    // A state without a reading leaves the reading, its time and its trimmer cell empty, but the
    // outcome cells are still filled from the state.
    add_csv_row(csv, {{"record", "state"},
                      {"session", id},
                      {"channel", std::to_string(state.plan.channel)},
                      {"state", state.plan.state},
                      {"target", state.plan.target.text()},
                      {"unit", state.plan.unit},
                      {"tolerance", state.tolerance.text()},
                      {"as_found", state.as_found ? state.as_found->reading.text() : ""},
                      {"as_found_at", state.as_found ? utc_instant_text(state.as_found->at) : ""},
                      {"as_found_trimmer", trimmer_text(state.as_found)},
                      {"as_found_outcome", std::string(outcome_text(state.as_found_outcome()))},
                      {"as_left", state.as_left ? state.as_left->reading.text() : ""},
                      {"as_left_at", state.as_left ? utc_instant_text(state.as_left->at) : ""},
                      {"as_left_trimmer", trimmer_text(state.as_left)},
                      {"outcome", std::string(outcome_text(state.outcome()))}});
  }
  for (const SweepReading& reading : session.sweep) {
    // Shares the channel and unit columns with the state rows. The measured value goes to
    // "reading", which no other kind of row fills.
    add_csv_row(csv, {{"record", "sweep"},
                      {"session", id},
                      {"channel", std::to_string(reading.channel)},
                      {"code", std::to_string(reading.code)},
                      {"nominal", reading.nominal.text()},
                      {"reading", reading.reading.text()},
                      {"unit", reading.unit}});
  }
  return csv;
}

}  // namespace trimbench
