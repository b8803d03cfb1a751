/*
 * Tests the two number formats in two ways. Tables of literal texts pin down notation, rounding,
 * overflow marks and template parsing. Then a second formatter, built on character strings, is
 * compared with the real one over thousands of floats: exact_expansion gets the digits from
 * snprintf, round_digits cuts them to 16, and reference_free and reference_field lay them out. The
 * reference has to follow the same layout rules as the implementation, so a change to those rules
 * needs both sides and the tables changed together.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/fatal_error.h"

namespace trimbench {
namespace {

struct FreeCase {
  float value;
  const char* printed;  // as print_number writes it, with its trailing space
};

// Fixed notation needs a last digit no lower than the seventh decimal and at most seven whole
// digits. So 0.1234567f stays fixed while 0.01234567f, whose last digit is the eighth decimal,
// takes an exponent; 1000000 stays fixed and 10000000 does not.
TEST(FormatFree, MatchesPrintedExamples) {
  const FreeCase cases[] = {
      {0.0f, " 0 "},
      {5.0f, " 5 "},
      {-1.0f, "-1 "},
      {704.0f, " 704 "},
      {0.5f, " .5 "},
      {-2.5f, "-2.5 "},
      {0.0001f, " .0001 "},
      {1e-07f, " .0000001 "},
      {1e-08f, " 1E-08 "},
      {0.1234567f, " .1234567 "},
      {0.01234567f, " 1.234567E-02 "},
      {2.0f / 3.0f, " .6666667 "},
      {4.9988f, " 4.9988 "},
      {12345.678f, " 12345.68 "},
      {1234567.0f, " 1234567 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {-1.5e-10f, "-1.5E-10 "},
      {-0.0f, " 0 "},
      {1000000.0f, " 1000000 "},
      {std::nextafter(2.0f, 0.0f), " 2 "},
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {-std::numeric_limits<float>::min(), "-1.175494E-38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_free(c.value) + " ", c.printed) << c.value;
  }
}

struct TemplateCase {
  const char* tmpl;
  float value;
  const char* text;
};

void expect_texts(const std::vector<TemplateCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(format_template(c.tmpl, c.value), c.text) << c.tmpl << " with " << c.value;
  }
}

// The whole part and its sign share the places before the point. -10 needs three of the two in
// "##.####", so "%" marks it. 1234567 is five places too wide, more than the four tolerated, and
// switches to exponent form.
TEST(FormatTemplate, MatchesFieldExamples) {
  expect_texts({
      {"##.####", 4.9988f, " 4.9988"},
      {"##.####", -4.9988f, "-4.9988"},
      {"##.####", 0.0f, " 0.0000"},
      {"##.####", 0.5f, " 0.5000"},
      {"##.####", 10.0f, "10.0000"},
      {"##.####", 9.99995f, "10.0000"},
      {"##.####", -0.00004f, "-0.0000"},
      {"##.####", -10.0f, "%-10.0000"},
      {"##.####", 123.4567f, "%123.4567"},
      {"##.####", 1234567.0f, "% 1.2346E+06"},
      {"##.#####", 4.0f, " 4.00000"},
      {"##.#####", 20.0f, "20.00000"},
      {"##.#####", -5.0f, "-5.00000"},
      {"##", 7.0f, " 7"},
      {"##", 14.5f, "15"},
      {"##", 2.5f, " 3"},
      {"##", 100.0f, "%100"},
      {"####", 0.0f, "   0"},
      {"####", 255.0f, " 255"},
      {"####", 12345.0f, "%12345"},
      {"####", 123456789.0f, "% 123E+06"},
  });
}

TEST(FormatTemplate, RoundsHalfAwayOnTheSixteenDigitForm) {
  // Rounding starts from the 16-digit decimal form, not from the short decimal in the source. A
  // negative value that rounds to zero keeps its minus sign, but -0.0f has none. The zero before
  // the point appears only if a place is free: the sign in "-.33" takes the only one.
  expect_texts({
      // Both are stored just below their decimal values; only 0.00006 is still past the half.
      {"##.####", 0.00005f, " 0.0000"},
      {"##.####", 0.00006f, " 0.0001"},
      {"##", 0.5f, " 1"},
      {"##", 0.4f, " 0"},
      {"##", -0.4f, "-0"},
      {"##.####", -0.0f, " 0.0000"},
      {"##.####", -1e-30f, "-0.0000"},
      {"##.####", 99.99996f, "%100.0000"},
      // Stored exactly: its 17 digits end in a 5, a tie at 16 digits, rounded away from zero.
      {"###.#############", 128.00006103515625f, "128.0000610351563"},
      // Digits past the 16th show as zeros.
      {"#.#######################", 1.0f / 3.0f, "0.33333334326744080000000"},
      {"#.##", 0.333f, "0.33"},
      {"#.##", -0.333f, "-.33"},
  });
}

TEST(FormatTemplate, MarksNumbersTooWideForTheField) {
  // Exactly four places too many still prints in full: -99999 needs six of the two in "##".
  // -999999 needs seven, so it is rounded to one digit, which carries to 1E+06.
  expect_texts({
      {"##.####", -1234567.0f, "%-1.2346E+06"},
      {"##.####", 99999.99f, "%99999.9922"},
      {"##.####", 999999.94f, "%999999.9375"},
      {"##", -99999.0f, "%-99999"},
      {"##", -999999.0f, "%-1E+06"},
      {"#.##", 1234567.0f, "%1.23E+06"},
      {"#.##", -1234567.0f, "%-1.23E+06"},
      {"########################", 1e30f, "% 10000000150474660000000E+08"},
      {"##.####", std::numeric_limits<float>::max(), "% 3.4028E+38"},
      {"##.####", std::numeric_limits<float>::denorm_min(), " 0.0000"},
  });
}

TEST(FormatTemplate, CopiesTheLiteralText) {
  // In ".## V" the point comes before the field and is literal, so 0.25 rounds to 0. In "##. V" it
  // belongs to the field, with no decimals after it.
  expect_texts({
      {" OUT Voltage : ##.####", 4.9988f, " OUT Voltage :  4.9988"},
      {"  Current Loop (4~20mA) :##.##### mA", 20.0f, "  Current Loop (4~20mA) :20.00000 mA"},
      {" HighByte: ## ", 8.0f, " HighByte:  8 "},
      {"  LowByte: #### ", 0.0f, "  LowByte:    0 "},
      {"  Analog Output Voltaege :##.##### V", -4.99988f, "  Analog Output Voltaege :-4.99988 V"},
      // Only the first field is a field; a point belongs to it only right after its "#".
      {"a ## b ##", 3.0f, "a  3 b ##"},
      {".## V", 0.25f, ". 0 V"},
      {"##. V", 2.5f, " 3. V"},
  });
}

TEST(FormatTemplate, RejectsTemplatesWithoutAUsableField) {
  // The last two have 25 "#", one above the limit, whether in one run or split by a point.
  const char* const bad[] = {"", "no field", ". V", "#########################",
                             "############.#############"};
  for (const char* tmpl : bad) {
    try {
      format_template(tmpl, 1.0f);
      ADD_FAILURE() << "no error for \"" << tmpl << '"';
    } catch (const FatalError& error) {
      EXPECT_EQ(error.message, illegal_function_call) << tmpl;
      EXPECT_EQ(error.operation, Operation::print_formatted) << tmpl;
    }
  }
  // 24 "#" are accepted; the point is not counted.
  EXPECT_EQ(format_template("############.############", 1.0f), "           1.000000000000");
}

// No program produces these; the texts only have to be short and stay the same.
TEST(NumberText, ShowsInfinityAndNanAsShortFixedTexts) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(format_free(inf), " INF");
  EXPECT_EQ(format_free(-inf), "-INF");
  EXPECT_EQ(format_free(nan), " NAN");
  EXPECT_EQ(format_free(-nan), " NAN");
  // The field is seven characters wide, so "-INF" gets three spaces. In "##" below, the four
  // characters of " NAN" simply overrun, without a "%".
  EXPECT_EQ(format_template("V=##.####!", -inf), "V=   -INF!");
  EXPECT_EQ(format_template("V=##!", nan), "V= NAN!");
}

// The reference works on the characters of the C library's exact expansion, apart from the
// implementation's integer arithmetic: value = digits × 10^exponent.
struct Digits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Moves trailing zeros into the exponent: "1200" with -2 becomes "12" with 0. Digits that are all
// zero, or an empty string left by rounding to no digits, become "0".
Digits strip_zeros(Digits d) {
  const std::size_t last = d.digits.find_last_not_of('0');
  if (last == std::string::npos) {
    return Digits{d.negative, "0", 0};
  }
  d.exponent += static_cast<int>(d.digits.size() - last - 1);
  d.digits.resize(last + 1);
  return d;
}

// Rounds half away from zero, judging by the first dropped digit alone. count must not be
// negative; 0 is valid and leaves either nothing or a carried "1", so "5" with exponent -1 becomes
// "1" with 0.
Digits round_digits(Digits d, int count) {
  const int size = static_cast<int>(d.digits.size());
  if (d.digits == "0" || size <= count) {
    return d;
  }
  const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
  d.digits.resize(static_cast<std::size_t>(count));
  d.exponent += size - count;
  if (up) {
    auto digit = d.digits.rbegin();
    for (; digit != d.digits.rend() && *digit == '9'; ++digit) {
      *digit = '0';
    }
    // Every kept digit was a 9: "999" cut to two becomes "100" with exponent 1, then "1" with 3.
    if (digit == d.digits.rend()) {
      d.digits.insert(d.digits.begin(), '1');
    } else {
      ++*digit;
    }
  }
  return strip_zeros(d);
}

Digits exact_expansion(float value) {
  // A float's expansion has at most 112 significant digits, so 121 leave nothing rounded.
  char text[160];
  std::snprintf(text, sizeof text, "%+.120e", static_cast<double>(value));
  Digits exact;
  // Negative zero counts as unsigned here, as the expected " 0" demands.
  exact.negative = text[0] == '-' && value != 0.0f;
  // The text is sign, digit, point, 120 decimals, then "e" at 123 and the exponent from 124.
  // Dropping the point makes the digits one integer, hence the 120 taken off the exponent.
  exact.digits.assign(text + 1, 1).append(text + 3, 120);
  exact.exponent = std::atoi(text + 124) - 120;
  return strip_zeros(exact);
}

std::string exponent_text(int exponent) {
  char text[16];
  std::snprintf(text, sizeof text, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text;
}

std::string reference_free(const Digits& form) {
  const Digits d = round_digits(form, 7);
  const int k = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  std::string text = d.negative ? "-" : " ";
  if (e < -7 || e > 7 || k + e > 7) {
    text += d.digits.substr(0, 1);
    if (k > 1) {
      text.append(".").append(d.digits, 1);
    }
    return text + exponent_text(e + k - 1);
  }
  if (k + e <= 0) {
    // For .0001 the digits are "1" with k = 1 and e = -4, which puts three zeros after the point.
    return text + "." + std::string(static_cast<std::size_t>(-(k + e)), '0') + d.digits;
  }
  // The point falls after k + e digits: "1234568" with e = -2 splits into "12345" and "68". A
  // positive e adds zeros instead.
  const std::string whole = d.digits + std::string(static_cast<std::size_t>(std::max(e, 0)), '0');
  text += whole.substr(0, static_cast<std::size_t>(k + e));
  if (e < 0) {
    text.append(".").append(d.digits, static_cast<std::size_t>(k + e));
  }
  return text;
}

std::string reference_field(const Digits& form, int p, int q, bool point) {
  // Counts the digits from the first one down to the last decimal place. 2.5 with no decimals is
  // "25" with exponent -1, so one digit is kept and gives "3". Below zero, even rounding up could
  // not reach the last place.
  const int places = static_cast<int>(form.digits.size()) + form.exponent + q;
  Digits d = places < 0 ? Digits{form.negative, "0", 0} : round_digits(form, places);
  // Lay the digits on their decimal positions.
  std::string whole;
  std::string fraction(static_cast<std::size_t>(q), '0');
  if (d.digits != "0") {
    const int k = static_cast<int>(d.digits.size());
    for (int i = 0; i < k; ++i) {
      // The power of ten this digit stands for; -1 is the first decimal. The rounding above
      // removed everything below 10^-q, so the index stays inside fraction.
      const int position = d.exponent + k - 1 - i;
      if (position >= 0) {
        whole += d.digits[static_cast<std::size_t>(i)];
      } else {
        fraction[static_cast<std::size_t>(-position - 1)] = d.digits[static_cast<std::size_t>(i)];
      }
    }
    whole += std::string(static_cast<std::size_t>(std::max(d.exponent, 0)), '0');
  }
  const std::string sign = form.negative ? "-" : "";
  const std::string decimals = point ? std::string(".").append(fraction) : "";
  const int w = static_cast<int>(whole.size() + sign.size());
  if (w <= p) {
    const bool zero = whole.empty() && p - w >= 1;
    return std::string(static_cast<std::size_t>(p - w - (zero ? 1 : 0)), ' ') + sign +
           (zero ? "0" : "") + whole + decimals;
  }
  if (w <= p + 4) {
    return std::string("%").append(sign).append(whole).append(decimals);
  }
  const int b = std::max(p - 1, 1);
  // Rounds from form again, not from d, which was already rounded at another place; rounding twice
  // could change the result.
  d = round_digits(form, b + q);
  const int power = d.exponent + static_cast<int>(d.digits.size()) - 1;
  // Pads the zeros that rounding stripped. power must be taken first, since it depends on the
  // unpadded length.
  d.digits.resize(static_cast<std::size_t>(b + q), '0');
  std::string text = "%";
  // With p = 1 and a minus sign the difference is -1, which would become a huge size without the
  // max.
  text.append(static_cast<std::size_t>(std::max(p - b - static_cast<int>(sign.size()), 0)), ' ')
      .append(sign)
      .append(d.digits, 0, static_cast<std::size_t>(b));
  if (point) {
    text.append(".").append(d.digits, static_cast<std::size_t>(b));
  }
  // With b digits before the point the exponent drops by b - 1: 123456789 in "####" shows 123, so
  // 8 becomes 6.
  return text + exponent_text(power - (b - 1));
}

std::vector<float> sample_values() {
  std::vector<float> values;
  const auto add_around = [&](float v) {
    // Both neighbours are added, so a value meant to sit on a rounding edge is tried on either
    // side of it; 2 * v points away from zero. Results beyond the float range are skipped.
    for (const float x : {std::nextafter(v, 0.0f), v, std::nextafter(v, 2 * v)}) {
      if (!std::isfinite(x)) {
        continue;
      }
      values.push_back(x);
      values.push_back(-x);
    }
  };
  for (int power = -45; power <= 38; ++power) {
    for (const char* mantissa :
         {"1", "1.0000005", "1.2345675", "4.5", "9.5", "9.99995", "9.9999995", "5", "2.5", "6"}) {
      add_around(
          std::strtof((std::string(mantissa) + "e" + std::to_string(power)).c_str(), nullptr));
    }
  }
  // Odd significands over every binary exponent: many have exact expansions of exactly 17
  // digits, ties for the 16-digit rounding.
  for (int exponent = -149; exponent <= 104; ++exponent) {
    for (const int m : {1, 3, 0x200001, 0x800001, 0xABCDEF, 0xFFFFFF}) {
      values.push_back(std::ldexp(static_cast<float>(m), exponent));
    }
  }
  for (const float v : {std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::denorm_min(), 0.0f, -0.0f}) {
    add_around(v);
  }
  // Random bit patterns fill the rest of the 12000. The fixed seed gives the same values on each
  // run, so a failure can be repeated.
  std::mt19937 random(20240611);
  while (values.size() < 12000) {
    const auto bits = static_cast<std::uint32_t>(random());
    const float v = std::bit_cast<float>(bits);
    if (std::isfinite(v)) {
      values.push_back(v);
    }
  }
  return values;
}

TEST(NumberText, AgreesWithTheExactExpansionForAllMagnitudes) {
  struct Shape {
    int p;
    int q;
    bool point;
  };
  // The last three use all 24 places and ask for more than 16 digits. Those with p = 1 leave no
  // room for both a sign and a leading zero.
  const Shape shapes[] = {{2, 4, true},  {2, 0, false}, {4, 0, false}, {1, 2, true},
                          {3, 13, true}, {1, 23, true}, {23, 1, true}, {24, 0, false}};
  int ties = 0;
  for (const float value : sample_values()) {
    const Digits exact = exact_expansion(value);
    // Counts the values that lie exactly halfway at 16 digits. The check after the loop fails if
    // the samples no longer contain one, as that rounding would then go untested.
    ties += exact.digits.size() == 17 && exact.digits.back() == '5';
    // Both formats start from this 16-digit form, so their own rounding is a second one and must
    // not be applied to the exact digits.
    const Digits form = round_digits(exact, 16);
    ASSERT_EQ(format_free(value), reference_free(form)) << std::hexfloat << value;
    for (const auto& shape : shapes) {
      std::string tmpl(static_cast<std::size_t>(shape.p), '#');
      if (shape.point) {
        tmpl.append(".").append(static_cast<std::size_t>(shape.q), '#');
      }
      ASSERT_EQ(format_template(tmpl, value), reference_field(form, shape.p, shape.q, shape.point))
          << tmpl << " with " << std::hexfloat << value;
    }
  }
  EXPECT_GT(ties, 0);
}

}  // namespace
}  // namespace trimbench
