/*
 * Judges the states of a session, says why given data cannot be kept, and writes times, dates and
 * texts in their printed forms. The refusal functions return no value when the data is acceptable
 * and otherwise one reason; start_refusal runs the text, number and meter checks in turn and stops
 * at the first that fails. Both outcome counts go through one helper, which is told which
 * judgement to use. The UTC texts and the check of a meter's due date share day_of, so they agree
 * on where a day begins. Nothing here keeps state between calls.
 */
#include "records/session_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <utility>

namespace trimbench {

namespace {

// The number of characters of well-formed UTF-8 (no overlong forms, no surrogates), or none.
std::optional<std::size_t> utf8_characters(std::string_view text) {
  std::size_t characters = 0;
  // The loop's step counts one character per round, also after `continue`; the body itself moves i
  // by that character's bytes.
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xc2 && lead < 0xe0) {
      length = 2;
      code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead < 0xf0) {
      length = 3;
      code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead < 0xf5) {
      length = 4;
      code = lead & 0x07u;
    } else {
      // A continuation byte with no lead before it, or a byte that UTF-8 does not use.
      return std::nullopt;
    }
    // A character cut off at the end of the text; this also keeps the reads below within it.
    if (i + length > text.size()) {
      return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0u) != 0x80u) {
        return std::nullopt;
      }
      code = (code << 6) | (next & 0x3fu);
    }
    // Indexed by length, so the first two entries are only fillers. The bytes e0 80 80 give code
    // 0, below the 0x800 that three bytes must reach, and are refused as overlong.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) {
      return std::nullopt;
    }
    i += length;
  }
  return characters;
}

// Floor, not truncation, so a time before 1970 falls on its own day: -1 ms belongs to 1969-12-31.
std::chrono::sys_days day_of(Milliseconds at) {
  return std::chrono::floor<std::chrono::days>(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(at)));
}

// A time split into its calendar date and the time of day, both UTC.
struct UtcTime {
  std::chrono::year_month_day date;
  int hours;
  int minutes;
  int seconds;
  int milliseconds;
};

UtcTime utc_time(Milliseconds at) {
  const std::chrono::sys_days day = day_of(at);
  // Between 0 and 86'399'999, also before 1970, because the day was rounded down. For 14:05:09.250
  // it is 50'709'250: divided by 3'600'000 that gives 14 hours, and 845 whole minutes leave 5
  // after % 60.
  const Milliseconds into_day =
      at - std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count();
  return {std::chrono::year_month_day(day), static_cast<int>(into_day / 3'600'000),
          static_cast<int>(into_day / 60'000 % 60), static_cast<int>(into_day / 1000 % 60),
          static_cast<int>(into_day % 1000)};
}

// Control characters, and the backslash that begins an escape.
bool escaped(char c) {
  // Where char is signed, the bytes of a UTF-8 character would be negative and pass for control
  // characters without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f || c == '\\';
}

// The number in decimal, with zeros before it up to `width` digits.
void append_digits(std::string& to, unsigned number, std::size_t width) {
  // Ten digits hold the largest 32-bit number, 4294967295; to_chars writes no terminating NUL.
  char digits[10];
  char* end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  // Taking the larger of the two first keeps the subtraction from wrapping when the number is
  // longer than the width. With width 2, 7 becomes "07" and 123 stays "123".
  to.append(std::max(width, length) - length, '0');
  to.append(digits, end);
}

// The member pointer picks the judgement, as left or as found, so both counts follow the same
// rules. States that are in tolerance are not counted apart: they are what remains.
OutcomeCounts counts(const SessionRecord& session, Outcome (StateResult::*outcome)() const) {
  OutcomeCounts counted;
  for (const StateResult& state : session.states) {
    ++counted.states;
    const Outcome each = (state.*outcome)();
    counted.out_of_tolerance += each == Outcome::out_of_tolerance ? 1 : 0;
    counted.not_done += each == Outcome::not_done ? 1 : 0;
  }
  return counted;
}

std::optional<std::string> decimal_refusal(std::string_view what, const Decimal& number) {
  if (number.valid()) {
    return std::nullopt;
  }
  return std::string(what) + " is out of range: below a thousand million, nine decimals at most";
}

}  // namespace

// Strictly earlier: a meter due on 31 January has not passed on that day, only from the next
// midnight UTC. Without a due date the answer is false.
bool due_passed(const MeterIdentity& meter, Milliseconds at) {
  return meter.due && std::chrono::sys_days(*meter.due) < day_of(at);
}

Outcome StateResult::outcome() const {
  // With no reading, judge gets an empty optional rather than a zero, which would be judged as a
  // real value.
  return judge(plan.target, tolerance,
               as_left ? std::optional<Decimal>(as_left->reading) : std::nullopt);
}

Outcome StateResult::as_found_outcome() const {
  return judge(plan.target, tolerance,
               as_found ? std::optional<Decimal>(as_found->reading) : std::nullopt);
}

// Asks only whether as-left readings exist, not whether they are in tolerance; a session without
// states counts as complete.
bool SessionRecord::complete() const {
  for (const StateResult& state : states) {
    if (!state.as_left) {
      return false;
    }
  }
  return true;
}

std::string OutcomeCounts::text() const {
  std::string text;
  append_text(text);
  return text;
}

// Adds to the end of `to` and keeps what is there. Counts of 0 not done and 0 out give "all in
// tolerance", also when there are no states at all; 3 not done and 5 out give "incomplete, 5 out
// of tolerance".
void OutcomeCounts::append_text(std::string& to) const {
  if (not_done > 0) {
    to += out_of_tolerance > 0 ? "incomplete, " : "incomplete";
  } else if (out_of_tolerance == 0) {
    to += "all in tolerance";
  }
  if (out_of_tolerance > 0) {
    append_digits(to, static_cast<unsigned>(out_of_tolerance), 1);
    to += " out of tolerance";
  }
}

OutcomeCounts as_left_counts(const SessionRecord& session) {
  return counts(session, &StateResult::outcome);
}

OutcomeCounts as_found_counts(const SessionRecord& session) {
  return counts(session, &StateResult::as_found_outcome);
}

std::optional<std::string> text_refusal(std::string_view what, std::string_view text,
                                        std::size_t most) {
  const std::optional<std::size_t> characters = utf8_characters(text);
  if (!characters) {
    return std::string(what) + " is not UTF-8 text";
  }
  // NUL is valid UTF-8 and passes the check above, so it needs its own.
  if (text.find('\0') != std::string_view::npos) {
    return std::string(what) + " holds a NUL character";
  }
  if (*characters > most) {
    return std::string(what) + " has " + std::to_string(*characters) + " characters; at most " +
           std::to_string(most) + " are kept";
  }
  return std::nullopt;
}

std::optional<std::string> start_refusal(const SessionStart& start) {
  // Pointers into `start`, to avoid copying; they are used only during this call.
  const std::pair<std::string_view, const std::string*> names[] = {
      {"the board", &start.board},
      {"the operator", &start.operator_name},
      {"the bench", &start.bench},
  };
  if (auto refusal = text_refusal("the serial number", start.serial, most_serial_characters)) {
    return refusal;
  }
  // Only the serial must not be empty; the board, operator and bench may be.
  if (start.serial.empty()) {
    return "the serial number is empty";
  }
  for (const auto& [what, text] : names) {
    if (auto refusal = text_refusal(what, *text, most_name_characters)) {
      return refusal;
    }
  }
  if (start.rule.last_digits < 0 || start.rule.last_digits > DecisionRule::most_last_digits) {
    return "the tolerance is out of range: 0 to " + std::to_string(DecisionRule::most_last_digits) +
           " in the last digit";
  }
  for (const MeterIdentity& meter : start.meters) {
    if (auto refusal = meter_refusal(meter)) {
      return refusal;
    }
  }
  // A state is known by its channel and name together: two channels may share a name, but one
  // channel may not have it twice.
  std::set<std::pair<int, std::string>> seen;
  for (const StatePlan& plan : start.states) {
    if (auto refusal = text_refusal("a state's name", plan.state, most_name_characters)) {
      return refusal;
    }
    if (auto refusal = text_refusal("a state's unit", plan.unit, most_name_characters)) {
      return refusal;
    }
    if (auto refusal = decimal_refusal("a target", plan.target)) {
      return refusal;
    }
    if (!seen.emplace(plan.channel, plan.state).second) {
      // The name may hold a line break, so it is escaped to keep the reason on one line.
      return "channel " + std::to_string(plan.channel) + " has the state " +
             printable_line(plan.state) + " twice";
    }
  }
  return std::nullopt;
}

std::optional<std::string> meter_refusal(const MeterIdentity& meter) {
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"a meter's role", &meter.role},         {"a meter's maker", &meter.maker},
      {"a meter's model", &meter.model},       {"a meter's serial number", &meter.serial},
      {"a meter's firmware", &meter.firmware}, {"a meter's uncertainty", &meter.uncertainty},
  };
  for (const auto& [what, text] : texts) {
    if (auto refusal = text_refusal(what, *text, most_name_characters)) {
      return refusal;
    }
  }
  // The role is the one text a meter must have; the others may be empty.
  if (meter.role.empty()) {
    return "a meter has no role";
  }
  // A year_month_day can hold a day that does not exist, such as 30 February.
  if (meter.due && !meter.due->ok()) {
    return "a meter's due date is not a date";
  }
  return std::nullopt;
}

std::optional<std::string> observation_refusal(const Observation& observation) {
  return decimal_refusal("a reading", observation.reading);
}

std::optional<std::string> sweep_refusal(const SweepReading& reading) {
  if (auto refusal = decimal_refusal("a sweep reading", reading.reading)) {
    return refusal;
  }
  if (auto refusal = decimal_refusal("a sweep's nominal value", reading.nominal)) {
    return refusal;
  }
  return text_refusal("a sweep's unit", reading.unit, most_name_characters);
}

std::string printable_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // Bytes of characters beyond ASCII pass through one by one, so UTF-8 text comes out intact.
    if (!escaped(c)) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\\') {
      // Doubled, so that a backslash followed by n in the text differs from an escaped line break.
      line += "\\\\";
    } else {
      // Room for the backslash, the x, two hex digits and the NUL.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      line += escape;
    }
  }
  return line;
}

bool printable_as_is(std::string_view text) {
  // Uses the same test as printable_line, so the two cannot disagree.
  return std::none_of(text.begin(), text.end(), escaped);
}

std::string utc_minute_text(Milliseconds at) {
  std::string text;
  append_utc_minute(text, at);
  return text;
}

// Without a formatted print: the history writes one for every session.
void append_utc_minute(std::string& to, Milliseconds at) {
  // Seconds are dropped, not rounded: 14:05:59 is still 14:05.
  const UtcTime time = utc_time(at);
  // Records begin long after the year 0.
  append_digits(to, static_cast<unsigned>(static_cast<int>(time.date.year())), 4);
  to += '-';
  append_digits(to, static_cast<unsigned>(time.date.month()), 2);
  to += '-';
  append_digits(to, static_cast<unsigned>(time.date.day()), 2);
  to += ' ';
  append_digits(to, static_cast<unsigned>(time.hours), 2);
  to += ':';
  append_digits(to, static_cast<unsigned>(time.minutes), 2);
  to += " UTC";
}

std::string utc_instant_text(Milliseconds at) {
  const UtcTime time = utc_time(at);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(time.date.year()), static_cast<unsigned>(time.date.month()),
                static_cast<unsigned>(time.date.day()), time.hours, time.minutes, time.seconds,
                time.milliseconds);
  return text;
}

std::string date_text(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
  // The fixed length also bounds the indexing below.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  int fields[3] = {0, 0, 0};
  // Start and length of the year, month and day.
  const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = spans[i].first; k < spans[i].first + spans[i].second; ++k) {
      // Digits only, so a sign or a space is refused and no field can be negative.
      if (text[k] < '0' || text[k] > '9') {
        return std::nullopt;
      }
      fields[i] = fields[i] * 10 + (text[k] - '0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year(fields[0]),
                                         std::chrono::month(static_cast<unsigned>(fields[1])),
                                         std::chrono::day(static_cast<unsigned>(fields[2]))};
  // Catches fields that are numbers but no date, such as month 13 or 2026-02-30.
  if (!date.ok()) {
    return std::nullopt;
  }
  return date;
}

}  // namespace trimbench
