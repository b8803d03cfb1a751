/*
 * Checks the reply parsers with tables of replies to accept and replies to refuse. Accepted
 * replies are compared with the expected value; refused ones go through refusal, which catches the
 * MeterError, checks that it is one line naming the meter, and hands that line back to be searched
 * for the reason. The plain tests cover shortening, error reports that are taken, the identity's
 * text and scpi_decimal on its own.
 */
#include "meters/scpi_replies.h"

#include <gtest/gtest.h>

#include <cmath>

#include "meters/meter_error.h"

namespace trimbench {
namespace {

constexpr const char* meter = "tcp-raw/10.0.0.5/5025";

// The one line a refusal gives, which must name the meter.
std::string refusal(const auto& parse, std::string_view reply) {
  try {
    // The result is dropped, since only a throw counts here; any parser that takes the meter and
    // the reply will fit.
    parse(meter, reply);
  } catch (const MeterError& error) {
    const std::string line = error.what();
    EXPECT_TRUE(line.starts_with(meter)) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    return line;
  }
  // Reached only when the parser returned. The empty string given back then makes the caller's
  // search for a reason fail as well.
  ADD_FAILURE() << "\"" << reply << "\" was taken";
  return {};
}

struct Identity {
  const char* reply;
  ScpiIdentity identity;
};

class IdentityGood : public ::testing::TestWithParam<Identity> {};

TEST_P(IdentityGood, HasItsFourFields) {
  EXPECT_EQ(parse_identity(meter, GetParam().reply), GetParam().identity);
}

// The last case shows that spaces around a field are dropped and that an empty serial and firmware
// are taken; the one before it keeps the space inside the maker's name.
INSTANTIATE_TEST_SUITE_P(
    Replies, IdentityGood,
    ::testing::Values(Identity{"HP,34401A,0,11-5-2", {"HP", "34401A", "0", "11-5-2"}},
                      Identity{"Keysight Technologies,34465A,MY12345678,A.02.14-02.40-02.14-00.49-"
                               "01-01",
                               {"Keysight Technologies", "34465A", "MY12345678",
                                "A.02.14-02.40-02.14-00.49-01-01"}},
                      Identity{" Agilent , 34405A ,,", {"Agilent", "34405A", "", ""}}));

// A reply and a fragment that must occur somewhere in the refusal, so a case need only spell out
// the part it is about. The identity, reading and error report suites share it.
struct Refused {
  const char* reply;
  const char* says;
};

class IdentityBad : public ::testing::TestWithParam<Refused> {};

TEST_P(IdentityBad, IsRefusedSayingWhy) {
  const std::string line = refusal(parse_identity, GetParam().reply);
  EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
}

// The order of the parser's checks shows in these cases. The garbage without commas is refused for
// having 1 field, although it also holds unprintable bytes; the escape sequence sits in a fourth
// field, so it passes the count and is refused as not being text. The last case has a maker but
// only a space for its model.
INSTANTIATE_TEST_SUITE_P(
    Replies, IdentityBad,
    ::testing::Values(Refused{"HP,34401A,0",
                              "answers *IDN? with 3 fields, not the 4 of maker, model, serial "
                              "and firmware: \"HP,34401A,0\""},
                      Refused{"HP,34401A,0,1,2", "with 5 fields"}, Refused{"", "with 1 field, not"},
                      Refused{"\x7f#\x01~?\xff@!",
                              "with 1 field, not the 4 of maker, model, serial and "
                              "firmware: \"\\x7f#\\x01~?\\xff@!\""},
                      Refused{"HP,34401A,0,\x1b[2J",
                              "bytes that are not text: \"HP,34401A,0,\\x1b[2J\""},
                      Refused{",34401A,0,1", "without a maker or a model"},
                      Refused{"HP, ,0,1", "without a maker or a model"}));

TEST(Identity, TextNamesMakerModelAndSerial) {
  EXPECT_EQ((ScpiIdentity{"HP", "34401A", "0", "11-5-2"}.text()), "HP 34401A, serial 0");
}

struct Reading {
  const char* reply;
  double value;
};

class ReadingGood : public ::testing::TestWithParam<Reading> {};

TEST_P(ReadingGood, IsTheNumber) {
  // Exact equality is meant: from_chars rounds to the nearest double, as the compiler does for the
  // literals in the table.
  EXPECT_EQ(parse_reading(meter, GetParam().reply), GetParam().value);
}

// The edge cases are a point with digits on one side only, spaces around the number, and a value
// just below the overload limit, which is still a reading.
INSTANTIATE_TEST_SUITE_P(Replies, ReadingGood,
                         ::testing::Values(Reading{"+4.99880000E+00", 4.9988},
                                           Reading{"-1.23400000E-03", -0.001234},
                                           Reading{"+0.00000000E+00", 0}, Reading{"12", 12},
                                           Reading{" -5.0 ", -5}, Reading{".5e-3", 0.0005},
                                           Reading{"5.", 5}, Reading{"1e+2", 100},
                                           Reading{"+9.89999999E+37", 9.89999999e37}));

class ReadingBad : public ::testing::TestWithParam<Refused> {};

TEST_P(ReadingBad, IsRefusedSayingWhy) {
  const std::string line = refusal(parse_reading, GetParam().reply);
  EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
}

// Most of these fail because the number ends before the text does: "0x10" ends after 1 of 4 bytes,
// "1.2.3" after 3 of 5 and "4.9988 V" after 6 of 8. "1e400" is well formed and fails only in
// conversion. The overload cases take in the limit itself and a negative value.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadingBad,
    ::testing::Values(
        Refused{"NAN", "reads \"NAN\", which is not a finite decimal number"},
        Refused{"nan", "not a finite decimal number"}, Refused{"inf", "not a finite decimal"},
        Refused{"-INF", "not a finite decimal"}, Refused{"1e400", "not a finite decimal"},
        Refused{"", "reads \"\", which is not"}, Refused{"+", "not a finite"},
        Refused{".", "not a finite"}, Refused{"1e", "not a finite"}, Refused{"1e+", "not a finite"},
        Refused{"0x10", "not a finite"}, Refused{"1,2", "not a finite"},
        Refused{"+-1", "not a finite"}, Refused{"1.2.3", "not a finite"},
        Refused{"4.9988 V", "not a finite"},
        Refused{"+9.90000000E+37", "reads overload (\"+9.90000000E+37\")"},
        Refused{"-9.9E37", "reads overload"}, Refused{"+9.91000000E+37", "reads overload"},
        Refused{"1e38", "reads overload"},
        Refused{"\x1b]0;x\x07", "reads \"\\x1b]0;x\\x07\", which"}));

TEST(Reading, ALongReplyIsShownCutShort) {
  const std::string line = refusal(parse_reading, std::string(100, 'x'));
  // Of the 100 bytes the default length keeps 40, and the dots stand inside the closing quote.
  EXPECT_NE(line.find("\"" + std::string(40, 'x') + "...\""), std::string::npos) << line;
}

TEST(ErrorReport, NoErrorIsNothing) {
  // The last reply covers a negative zero, a space after the comma and an empty text between the
  // quotes.
  for (const char* reply : {"+0,\"No error\"", "0,\"No error\"", "-0, \"\""}) {
    EXPECT_EQ(parse_error_report(meter, reply), std::nullopt) << reply;
  }
}

TEST(ErrorReport, AnErrorIsGivenAsTheMeterSaidIt) {
  EXPECT_EQ(parse_error_report(meter, "-113,\"Undefined header\""), "-113,\"Undefined header\"");
  // The escape byte must come out as four visible characters while the text around it stays as
  // sent.
  EXPECT_EQ(parse_error_report(meter, "+532,\"Cannot \x1b[2Jachieve\""),
            "+532,\"Cannot \\x1b[2Jachieve\"");
}

class ErrorReportBad : public ::testing::TestWithParam<Refused> {};

TEST_P(ErrorReportBad, IsRefusedSayingWhy) {
  const std::string line = refusal(parse_error_report, GetParam().reply);
  EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
}

// A code of zero does not excuse a missing or unquoted text. In the last case one quote is both
// the first and the last character, which the length check catches.
INSTANTIATE_TEST_SUITE_P(
    Replies, ErrorReportBad,
    ::testing::Values(
        Refused{"", "answers SYST:ERR? with \"\", which is no error report (CODE,\"TEXT\")"},
        Refused{"No error", "which is no error report"}, Refused{"+0", "which is no error report"},
        Refused{"+0,No error", "no error report"}, Refused{"1.5,\"x\"", "no error report"},
        Refused{"x,\"x\"", "no error report"}, Refused{"-113,\"", "no error report"}));

TEST(ScpiDecimal, TakesNothingAroundTheNumber) {
  EXPECT_EQ(scpi_decimal("10"), 10);
  EXPECT_EQ(scpi_decimal("-0.0001"), -0.0001);
  // Unlike parse_reading, scpi_decimal does not trim, so a single leading space is enough for a
  // refusal.
  EXPECT_EQ(scpi_decimal(" 10"), std::nullopt);
  EXPECT_EQ(scpi_decimal("10V"), std::nullopt);
  EXPECT_EQ(scpi_decimal("DEF"), std::nullopt);
}

}  // namespace
}  // namespace trimbench
