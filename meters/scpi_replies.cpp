/*
 * Turns the raw text of a SCPI meter's reply into an identity, a reading or an error report, or
 * throws a MeterError that begins with the meter's name. The parsers split and trim views into the
 * caller's text and copy only what they return. Numbers pass a syntax check in decimal_end before
 * from_chars converts them, and replies quoted in a refusal go through shown_reply.
 */
#include "meters/scpi_replies.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "meters/meter_error.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

// An error's text is worth more of a line than a reply that makes no sense.
constexpr std::size_t shown_error_length = 100;

// Bytes from 0x80 up fail whether char is signed or not: as negative values they lie below the
// space, as positive ones above the tilde.
bool is_printable(char c) {
  return c >= ' ' && c <= '~';
}

// Being noreturn, it lets callers use a checked value straight after the check, with no return of
// their own.
[[noreturn]] void refuse(std::string_view meter, std::string_view what) {
  throw MeterError(std::string(meter) + " " + std::string(what));
}

// A text with n commas gives n + 1 fields, so an empty text gives one empty field. The views point
// into the text's storage and must not outlive it.
std::vector<std::string_view> fields_of(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      return fields;
    }
    text.remove_prefix(comma + 1);
  }
}

std::string quoted(std::string_view reply) {
  return "\"" + shown_reply(reply) + "\"";
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// How many of the text's bytes from at are digits.
std::size_t digits_from(std::string_view text, std::size_t at) {
  // The search gives npos when digits run to the end, which min turns into the size. at must not
  // exceed the size, or the subtraction would wrap.
  return std::min(text.find_first_not_of("0123456789", at), text.size()) - at;
}

// A sign, if the text has one at at.
std::size_t sign_at(std::string_view text, std::size_t at) {
  return at < text.size() && (text[at] == '+' || text[at] == '-') ? 1 : 0;
}

// Where the SCPI decimal number that the text begins with ends; 0 when it begins with none.
std::size_t decimal_end(std::string_view text) {
  // For "+4.99E+00" the sign takes at to 1, the digit to 2, the point and fraction to 5, and the
  // exponent digits, which start at 7, to 9, the whole length.
  std::size_t at = sign_at(text, 0);
  std::size_t digits = digits_from(text, at);
  at += digits;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = digits_from(text, at + 1);
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // fails.
    digits += fraction;
    at += 1 + fraction;
  }
  if (digits == 0) {
    return 0;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const std::size_t exponent = at + 1 + sign_at(text, at + 1);
    const std::size_t exponent_digits = digits_from(text, exponent);
    // An exponent without digits spoils the whole number instead of ending it before the e, so
    // "1e+" gives 0 and not 1.
    if (exponent_digits == 0) {
      return 0;
    }
    at = exponent + exponent_digits;
  }
  return at;
}

}  // namespace

std::string ScpiIdentity::text() const {
  return maker + " " + model + ", serial " + serial;
}

std::string shown_reply(std::string_view reply, std::size_t length) {
  // The length counts raw bytes before escaping, so a reply with unprintable bytes may be shown
  // longer than that.
  return plain_ascii(reply.substr(0, length)) + (reply.size() > length ? "..." : "");
}

ScpiIdentity parse_identity(std::string_view meter, std::string_view reply) {
  const std::vector<std::string_view> fields = fields_of(reply);
  // The count comes first because the fields are indexed up to 3 below.
  if (fields.size() != 4) {
    refuse(meter, "answers *IDN? with " + std::to_string(fields.size()) + " field" +
                      (fields.size() == 1 ? "" : "s") +
                      ", not the 4 of maker, model, serial and firmware: " + quoted(reply));
  }
  if (!std::all_of(reply.begin(), reply.end(), is_printable)) {
    refuse(meter, "answers *IDN? with bytes that are not text: " + quoted(reply));
  }
  const ScpiIdentity identity{std::string(trimmed(fields[0])), std::string(trimmed(fields[1])),
                              std::string(trimmed(fields[2])), std::string(trimmed(fields[3]))};
  // The fields are already trimmed, so a maker of spaces counts as empty. An empty serial or
  // firmware is accepted.
  if (identity.maker.empty() || identity.model.empty()) {
    refuse(meter, "answers *IDN? without a maker or a model: " + quoted(reply));
  }
  return identity;
}

std::optional<double> scpi_decimal(std::string_view text) {
  const std::size_t end = decimal_end(text);
  // An empty text ends at 0 and returns here, which is what allows front() to be called below.
  if (end == 0 || end != text.size()) {
    return std::nullopt;
  }
  // from_chars takes no leading plus.
  const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Names such as "nan" and "inf", which from_chars would accept, have been stopped by the syntax
  // check; a number too large for a double, such as 1e400, is stopped here.
  if (error != std::errc() || last != digits.data() + digits.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

double parse_reading(std::string_view meter, std::string_view reply) {
  const std::string_view number = trimmed(reply);
  const std::optional<double> value = scpi_decimal(number);
  if (!value) {
    refuse(meter, "reads " + quoted(reply) + ", which is not a finite decimal number");
  }
  // The size is compared without its sign, so -9.9E37 is an overload too, and so is the limit
  // itself.
  if (std::fabs(*value) >= overload_reading) {
    refuse(meter, "reads overload (" + quoted(number) + "): its input is beyond its range");
  }
  return *value;
}

std::optional<std::string> parse_error_report(std::string_view meter, std::string_view reply) {
  const std::string_view report = trimmed(reply);
  // Only the first comma divides the report, so commas inside the quoted text do no harm.
  const std::size_t comma = report.find(',');
  const std::string_view code = report.substr(0, comma);
  // The missing comma must be handled apart: npos + 1 wraps to 0, and the whole report would be
  // taken as the text.
  const std::string_view text =
      comma == std::string_view::npos ? "" : trimmed(report.substr(comma + 1));
  const std::size_t code_end = decimal_end(code);
  const bool whole = code_end != 0 && code_end == code.size() &&
                     code.find_first_of(".eE") == std::string_view::npos;
  // The length is tested because a lone quote would pass as both the opening and the closing one.
  if (!whole || text.size() < 2 || text.front() != '"' || text.back() != '"') {
    refuse(meter, "answers SYST:ERR? with " + quoted(reply) +
                      ", which is no error report (CODE,\"TEXT\")");
  }
  // The code is known to be an optional sign and digits, so one made only of signs and zeros is
  // zero. No conversion is done, so a long code cannot overflow.
  if (code.find_first_not_of("+-0") == std::string_view::npos) {
    return std::nullopt;
  }
  return shown_reply(report, shown_error_length);
}

}  // namespace trimbench
