#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trimbench {

// What a meter says of itself in answer to *IDN?.
struct ScpiIdentity {
  std::string maker;
  std::string model;
  std::string serial;
  std::string firmware;

  std::string text() const;  // "HP 34401A, serial 0"
  friend bool operator==(const ScpiIdentity&, const ScpiIdentity&) = default;
};

// What a reading above this size stands for: SCPI meters send 9.9E+37 for an overload.
inline constexpr double overload_reading = 9.9e37;

// A decimal number as SCPI writes it: an optional sign, digits with an optional point, an
// optional exponent ("+4.99880000E+00", "-12", ".5e-3"), finite, and nothing around it.
std::optional<double> scpi_decimal(std::string_view text);

// The replies of a meter, read strictly. Each throws MeterError with one line that begins with
// the meter's name (its address) and quotes what it sent, made fit for a terminal and cut short.

// Four comma-separated fields, maker and model not empty, all printable ASCII.
ScpiIdentity parse_identity(std::string_view meter, std::string_view reply);

// A finite decimal number, as SCPI writes it: an optional sign, digits with an optional point,
// an optional exponent ("+4.99880000E+00", "-12", ".5e-3"); overload refused as such.
double parse_reading(std::string_view meter, std::string_view reply);

// The error queue's answer, "CODE,\"TEXT\"": nothing for code 0, otherwise the error as the
// meter gave it (-113,"Undefined header"), as shown_reply shows it.
std::optional<std::string> parse_error_report(std::string_view meter, std::string_view reply);

// A reply as a line may show it: printable ASCII, with \xNN for any other byte, its first bytes
// and "..." after when it is longer.
std::string shown_reply(std::string_view reply, std::size_t length = 40);

}  // namespace trimbench
