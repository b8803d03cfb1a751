/*
 * Pins down the plain functions around a session's data: which texts, starts, readings and dates
 * are refused and in what words, how outcomes are counted, and how text and times are printed. A
 * refusal is an optional string, empty when the value can be kept, so the tests compare whole
 * messages. Most tests are tables of cases run through one loop, with a trace naming the failing
 * case where its text alone would not tell. No store is opened here.
 */
#include "records/session_record.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

using namespace std::chrono;

// 2026-01-31T14:05:09.250Z
constexpr Milliseconds session_time = 1'769'868'309'250;

// The baseline that start_refusal() accepts, with one state on channel 0. A value is written as
// digits and decimals, so {49988, 4} is 4.9988.
SessionStart good_start() {
  return {"M-517",      "SN 1", "ann", "bench-1",
          session_time, {},     {},    {{0, "unipolar voltage", {49988, 4}, "V"}}};
}

TEST(SessionRecord, KeepsAnyTextUpToItsLengthAndSaysWhyItRefusesOne) {
  struct Case {
    std::string text;
    std::optional<std::string> refusal;
  };
  // The malformed UTF-8 covers separate rules: c0 af spells a slash in two bytes where one
  // suffices, ed a0 80 is a surrogate, e2 82 stops before its third byte, and f4 90 80 80 lies
  // just past U+10FFFF. The text with a NUL is built with an explicit length, since a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {"'; DROP TABLE sessions; --", std::nullopt},
      {"a\"b'c;d\ne", std::nullopt},
      {std::string(64, 'x'), std::nullopt},
      {"\u00e9\u20ac\U0001f600", std::nullopt},
      {std::string(65, 'x'), "the serial number has 65 characters; at most 64 are kept"},
      {std::string(10'000, '7'), "the serial number has 10000 characters; at most 64 are kept"},
      {std::string("a\0b", 3), "the serial number holds a NUL character"},
      {"\xff", "the serial number is not UTF-8 text"},
      {"\xc0\xaf", "the serial number is not UTF-8 text"},
      {"\xed\xa0\x80", "the serial number is not UTF-8 text"},
      {"\xe2\x82", "the serial number is not UTF-8 text"},
      {"\xf4\x90\x80\x80", "the serial number is not UTF-8 text"},
      // Each end of each length.
      {"\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       std::nullopt},
      {"\x80", "the serial number is not UTF-8 text"},
      {"\xc1\xbf", "the serial number is not UTF-8 text"},
      {"\xe0\x9f\xbf", "the serial number is not UTF-8 text"},
      {"\xf0\x8f\xbf\xbf", "the serial number is not UTF-8 text"},
      {"\xf5\x80\x80\x80", "the serial number is not UTF-8 text"},
  };
  for (const Case& each : cases) {
    // The text may be invalid UTF-8 or 10000 characters long, so the trace shows it escaped and
    // cut to 80.
    SCOPED_TRACE(printable_line(each.text).substr(0, 80));
    EXPECT_EQ(text_refusal("the serial number", each.text, most_serial_characters), each.refusal);
  }
}

TEST(SessionRecord, RefusesAStartThatCannotBeKept) {
  // The unspoiled start has to pass first; otherwise a refusal below could come from the baseline
  // and not from the spoiled field.
  EXPECT_EQ(start_refusal(good_start()), std::nullopt);
  struct Case {
    void (*spoil)(SessionStart&);
    const char* refusal;
  };
  const Case cases[] = {
      {[](SessionStart& s) { s.serial.clear(); }, "the serial number is empty"},
      {[](SessionStart& s) { s.serial = std::string(10'000, 'x'); },
       "the serial number has 10000 characters; at most 64 are kept"},
      {[](SessionStart& s) { s.operator_name = std::string(129, 'o'); },
       "the operator has 129 characters; at most 128 are kept"},
      {[](SessionStart& s) { s.board = "\xff"; }, "the board is not UTF-8 text"},
      {[](SessionStart& s) { s.bench = std::string(1, '\0'); }, "the bench holds a NUL character"},
      {[](SessionStart& s) { s.rule.last_digits = -1; },
       "the tolerance is out of range: 0 to 1000 in the last digit"},
      {[](SessionStart& s) { s.rule.last_digits = 1001; },
       "the tolerance is out of range: 0 to 1000 in the last digit"},
      {[](SessionStart& s) { s.states.push_back(s.states.front()); },
       "channel 0 has the state unipolar voltage twice"},
      {[](SessionStart& s) {
         // Ten decimals, one more than the nine that are kept, although the number itself is tiny.
         s.states.front().target = {1, 10};
       },
       "a target is out of range: below a thousand million, nine decimals at most"},
      {[](SessionStart& s) { s.states.front().unit = std::string(200, 'V'); },
       "a state's unit has 200 characters; at most 128 are kept"},
      {[](SessionStart& s) { s.meters.push_back({}); }, "a meter has no role"},
      {[](SessionStart& s) {
         // The slashes build February 30 without complaint, because std::chrono checks a date only
         // when asked through ok().
         s.meters.push_back({"DVM", "", "", "", "", year{2026} / 2 / 30, ""});
       },
       "a meter's due date is not a date"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.refusal);
    // Each case spoils a fresh copy, so one fault cannot hide behind the fault of the case before.
    SessionStart start = good_start();
    each.spoil(start);
    EXPECT_EQ(start_refusal(start), each.refusal);
  }
  EXPECT_EQ(observation_refusal({{1, 12}, 0, std::nullopt}),
            "a reading is out of range: below a thousand million, nine decimals at most");
  // The two sweeps differ only in which value has twelve decimals: the fourth member is reported
  // as the reading, the third as the nominal value.
  EXPECT_EQ(sweep_refusal({0, 0, {0, 0}, {1, 12}, "V"}),
            "a sweep reading is out of range: below a thousand million, nine decimals at most");
  EXPECT_EQ(sweep_refusal({0, 0, {1, 12}, {0, 0}, "V"}),
            "a sweep's nominal value is out of range: below a thousand million, nine decimals at "
            "most");
  EXPECT_EQ(sweep_refusal({0, 0, {0, 0}, {0, 0}, "\xff"}), "a sweep's unit is not UTF-8 text");
}

TEST(SessionRecord, ADueDateIsPassedFromTheDayAfterIt) {
  MeterIdentity meter{"DVM", "", "", "", "", std::nullopt, ""};
  // A meter without a due date does not count as passed.
  EXPECT_FALSE(due_passed(meter, session_time));
  meter.due = year{2026} / 1 / 31;
  // session_time falls on January 31, so a due date of that same day still holds at 14:05 UTC;
  // with January 30 it has passed.
  EXPECT_FALSE(due_passed(meter, session_time));
  meter.due = year{2026} / 1 / 30;
  EXPECT_TRUE(due_passed(meter, session_time));
  // The last millisecond of the due date still is the due date.
  EXPECT_FALSE(due_passed(meter, 1'769'817'599'999));
}

TEST(SessionRecord, CountsAndSaysTheOutcome) {
  struct Case {
    OutcomeCounts counts;
    const char* text;
  };
  const Case cases[] = {
      {{18, 0, 0}, "all in tolerance"},
      {{18, 2, 0}, "2 out of tolerance"},
      {{18, 0, 3}, "incomplete"},
      {{18, 1, 3}, "incomplete, 1 out of tolerance"},
      {{180, 120, 0}, "120 out of tolerance"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(each.counts.text(), each.text);
  }
  // Against the target 4.9988, the first state is found 11 too low in the last digit and left
  // exact; the second is found exact and left 2 too high; the third has no readings. Both counts
  // are therefore three states, one out and one missing, but a different state is out in each, so
  // mixing up found and left readings in one state would show in the readings, not in the totals.
  SessionRecord session;
  const StatePlan plan{0, "s", {49988, 4}, "V"};
  session.states = {
      {plan, {0, 4}, Observation{{49977, 4}, 1, 0}, Observation{{49988, 4}, 2, 3}},
      {plan, {0, 4}, Observation{{49988, 4}, 1, 0}, Observation{{49990, 4}, 2, 3}},
      {plan, {0, 4}, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(as_left_counts(session), (OutcomeCounts{3, 1, 1}));
  EXPECT_EQ(as_found_counts(session), (OutcomeCounts{3, 1, 1}));
  EXPECT_FALSE(session.complete());
  // Without the unread state the session is complete, even though one reading is still out of
  // tolerance and no end time was set.
  session.states.pop_back();
  EXPECT_TRUE(session.complete());
}

TEST(SessionRecord, ShowsControlCharactersAsEscapes) {
  EXPECT_EQ(printable_line("a\nb\tc\rd\\e\x1b\x7f\u00e9"), "a\\nb\\tc\\rd\\\\e\\x1b\\x7f\u00e9");
  // A hex escape takes every hex digit that follows, so the literal \x01b is the single character
  // 0x1b, not 0x01 and a letter b.
  for (const char* text : {"", "517-0042", "Zo\u00eb ~", "\\", "a\x1f", "\x7f", "\x01b", "b\n"}) {
    SCOPED_TRACE(printable_line(text));
    // printable_as_is() has to agree with printable_line(): true exactly when escaping would
    // change nothing. A lone backslash is therefore false, since it is doubled.
    EXPECT_EQ(printable_as_is(text), printable_line(text) == text);
  }
}

TEST(SessionRecord, WritesTimesInUtcAndReadsDates) {
  EXPECT_EQ(utc_minute_text(session_time), "2026-01-31 14:05 UTC");
  // One millisecond before the epoch belongs to the minute before it, so the division has to round
  // down and not toward zero.
  EXPECT_EQ(utc_minute_text(-1), "1969-12-31 23:59 UTC");
  // The year grows to five digits after 9999 and is not cut.
  EXPECT_EQ(utc_minute_text(253'402'300'800'000), "10000-01-01 00:00 UTC");
  EXPECT_EQ(utc_instant_text(session_time), "2026-01-31T14:05:09.250Z");
  EXPECT_EQ(utc_instant_text(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(date_text(year{2026} / 3 / 9), "2026-03-09");
  EXPECT_EQ(parse_date("2026-03-09"), year{2026} / 3 / 9);
  // Besides a day that does not exist, these catch a lenient number parser: one that takes a sign,
  // stops at the x after a 0, or ignores a digit after the tenth character.
  for (const char* bad :
       {"2026-02-30", "2026-3-09", "2026/03/09", "2026-03-0x", "+026-03-09", "2026-03-091", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_date(bad));
  }
}

}  // namespace
}  // namespace trimbench
