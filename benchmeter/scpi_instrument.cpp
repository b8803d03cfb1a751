/*
 * Turns a line of SCPI text into the replies of a simulated meter. A line is split at ';', each
 * command's header is looked up in a table of patterns, and the handler found there runs on the
 * parameters split at ','. Configuring picks a range and resolution and drops the reading held, so
 * a reading must be taken again before it can be fetched. A command that is refused gives no
 * reply; its error waits in a queue until the client asks for it. Nothing here sleeps: the caller
 * can ask for a line's trigger delay before having the line answered.
 */
#include "benchmeter/scpi_instrument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include "meters/scpi_replies.h"

namespace trimbench {

namespace {

constexpr std::size_t error_queue_size = 20;
// A reading may pass its range by a fifth before it counts as overload: on the 10 V range 12 V is
// still shown, 12.1 V is not.
constexpr double overrange = 1.2;
// The 34401A's longest trigger delay, in seconds.
constexpr double longest_trigger_delay = 3600;

// Values must ascend, since configure takes the first range large enough and uses the first and
// last as MIN and MAX.
struct Ranges {
  std::array<double, 5> values;
  std::size_t count;
  double fallback;  // *RST's and DEF's

  // Leaves out the unused tail of the array; otherwise the current table's padding 0 would be its
  // MAX range.
  std::span<const double> all() const { return {values.data(), count}; }
};

// The 34401A's ranges, in volts and amperes.
constexpr Ranges voltage_ranges{{0.1, 1, 10, 100, 1000}, 5, 10};
constexpr Ranges current_ranges{{0.01, 0.1, 1, 3, 0}, 4, 0.1};

const Ranges& ranges_of(Quantity quantity) {
  return quantity == Quantity::dc_current ? current_ranges : voltage_ranges;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

// A keyword in its long form with its short form in capitals, "CONFigure": either form, in any
// case, matches.
bool keyword_matches(std::string_view keyword, std::string_view text) {
  // The short form ends at the first small letter: "CONFigure" gives 4, so "conf" and "configure"
  // match but "confi" does not. A keyword all in capitals has just the one form.
  const std::size_t short_length = static_cast<std::size_t>(
      std::find_if(keyword.begin(), keyword.end(), [](char c) { return c >= 'a' && c <= 'z'; }) -
      keyword.begin());
  return same_letters(keyword, text) || same_letters(keyword.substr(0, short_length), text);
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Keeps empty parts: "a;;b" gives three, and an empty text gives one empty part. The parts are
// views into the text, so they must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(at + 1);
  }
}

// Whether the header's keywords, split at ':', are the pattern's, whose keywords in brackets
// may be left out: "CONFigure:VOLTage[:DC]".
bool header_matches(std::string_view pattern, std::span<const std::string_view> keywords) {
  // The pattern is used up, so a keyword left over in the header means no match.
  if (pattern.empty()) {
    return keywords.empty();
  }
  const bool optional = pattern.front() == '[';
  const std::size_t start = optional ? 2 : 0;  // past "[:"
  const std::size_t end = pattern.find_first_of(":[]", start);
  // For "CONF:VOLT" against "CONFigure:VOLTage[:DC]", two calls take CONFigure and VOLTage,
  // leaving "[:DC]" with no keywords; DC is then skipped and the empty pattern matches. When no
  // delimiter follows, end is npos and substr takes all that is left.
  const std::string_view keyword = pattern.substr(start, end - start);
  std::string_view rest = end == std::string_view::npos ? "" : pattern.substr(end);
  if (optional) {
    rest.remove_prefix(1);  // the ']'
  } else if (rest.starts_with(':')) {
    rest.remove_prefix(1);
  }
  if (!keywords.empty() && keyword_matches(keyword, keywords.front()) &&
      header_matches(rest, keywords.subspan(1))) {
    return true;
  }
  // Reached also when the optional keyword matched but what followed it did not, so leaving it out
  // is tried as well.
  return optional && header_matches(rest, keywords);
}

// A command's header: up to the space before its parameters.
std::string_view header_of(std::string_view command) {
  return command.substr(0, command.find_first_of(" \t"));
}

struct ErrorText {
  int code;
  std::string_view text;
};
constexpr ErrorText undefined_header{-113, "Undefined header"};
constexpr ErrorText parameter_not_allowed{-108, "Parameter not allowed"};
constexpr ErrorText missing_parameter{-109, "Missing parameter"};
constexpr ErrorText illegal_parameter{-224, "Illegal parameter value"};
constexpr ErrorText out_of_range{-222, "Data out of range"};
constexpr ErrorText data_stale{-230, "Data stale"};

// Gives the form of a SYSTem:ERRor? reply, such as -113,"Undefined header" or, for code 0, +0,"No
// error".
std::string error_entry(int code, std::string_view text) {
  // Appended in turn: GCC's link-time optimizer misjudges a sign put before the number.
  std::string entry = code >= 0 ? "+" : "";
  entry += std::to_string(code);
  entry += ",\"";
  entry += text;
  entry += '"';
  return entry;
}

std::string number_text(const char* format, double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

enum class Choice { minimum, maximum, fallback, automatic, number, unknown };

// Choice::number is returned only when scpi_decimal gave a value, which is why callers dereference
// its result for the same parameter without checking.
Choice choice_of(std::string_view parameter) {
  if (keyword_matches("MINimum", parameter)) {
    return Choice::minimum;
  }
  if (keyword_matches("MAXimum", parameter)) {
    return Choice::maximum;
  }
  if (keyword_matches("DEFault", parameter)) {
    return Choice::fallback;
  }
  if (same_letters("AUTO", parameter)) {
    return Choice::automatic;
  }
  return scpi_decimal(parameter) ? Choice::number : Choice::unknown;
}

}  // namespace

struct CommandTable {
  struct Command {
    std::string_view header;  // with '?' for a query
    // Only the upper limit is checked before the handler is called, so a handler that needs a
    // parameter must itself refuse an empty list.
    std::size_t parameters;   // that it takes at most
    ScpiInstrument::Handler handler;
  };
  static constexpr std::array<Command, 16> commands{{
      {"*IDN?", 0, &ScpiInstrument::identify},
      {"*RST", 0, &ScpiInstrument::reset},
      {"*CLS", 0, &ScpiInstrument::clear_status},
      {"*OPC?", 0, &ScpiInstrument::operation_complete},
      {"CONFigure:VOLTage[:DC]", 2, &ScpiInstrument::configure_voltage},
      {"CONFigure:CURRent[:DC]", 2, &ScpiInstrument::configure_current},
      {"CONFigure?", 0, &ScpiInstrument::configuration},
      {"INITiate[:IMMediate]", 0, &ScpiInstrument::initiate},
      {"FETCh?", 0, &ScpiInstrument::fetch},
      {"READ?", 0, &ScpiInstrument::read},
      {"MEASure:VOLTage[:DC]?", 2, &ScpiInstrument::measure_voltage},
      {"MEASure:CURRent[:DC]?", 2, &ScpiInstrument::measure_current},
      {"SYSTem:ERRor[:NEXT]?", 0, &ScpiInstrument::next_error},
      {"ABORt", 0, &ScpiInstrument::abort},
      {"TRIGger:DELay", 1, &ScpiInstrument::set_trigger_delay},
      {"TRIGger:DELay?", 0, &ScpiInstrument::trigger_delay},
  }};

  // The '?' must agree on both sides before it is taken off, which keeps "TRIG:DEL" and
  // "TRIG:DEL?" apart. Each header is matched from the root, with or without a leading ':'; no
  // path carries over from the command before it.
  static const Command* find(std::string_view header) {
    const bool query = header.ends_with('?');
    if (query) {
      header.remove_suffix(1);
    }
    if (header.starts_with(':')) {
      header.remove_prefix(1);
    }
    const std::vector<std::string_view> keywords = split(header, ':');
    for (const Command& command : commands) {
      std::string_view pattern = command.header;
      if (pattern.ends_with('?') != query) {
        continue;
      }
      if (query) {
        pattern.remove_suffix(1);
      }
      // Common commands such as *RST have no short form or optional keywords, so they are compared
      // whole.
      if (pattern.starts_with('*') ? same_letters(pattern, header)
                                   : header_matches(pattern, keywords)) {
        return &command;
      }
    }
    return nullptr;
  }
};

std::string reading_text_of(double value) {
  return number_text("%+.8E", value);
}

// The reset gives the meter a valid range and resolution before its first command.
ScpiInstrument::ScpiInstrument(std::string identity, Measure measure)
    : identity_(std::move(identity)), measure_(std::move(measure)) {
  reset({});
}

// Runs the commands in order and goes on after one that fails. Replies are joined by ';', so
// "*RST;*OPC?" gives "1" and "*OPC?;*OPC?" gives "1;1". The result is nullopt, not an empty
// string, when no command replied.
std::optional<std::string> ScpiInstrument::answer(std::string_view line) {
  std::string answers;
  bool asked = false;
  for (const std::string_view command : split(line, ';')) {
    if (std::optional<std::string> reply = run(trimmed(command))) {
      answers += (asked ? ";" : "") + *reply;
      asked = true;
    }
  }
  if (!asked) {
    return std::nullopt;
  }
  return answers;
}

// Uses the delay in force before the line runs, and counts it once however many readings the line
// takes. MEASure is not looked for, because configuring sets the delay to zero before it reads.
std::chrono::microseconds ScpiInstrument::delay_before(std::string_view line) const {
  for (const std::string_view command : split(line, ';')) {
    const CommandTable::Command* found = CommandTable::find(header_of(trimmed(command)));
    if (found != nullptr &&
        (found->handler == &ScpiInstrument::read || found->handler == &ScpiInstrument::initiate)) {
      return trigger_delay_;
    }
  }
  return std::chrono::microseconds::zero();
}

std::optional<std::string> ScpiInstrument::run(std::string_view command) {
  // An empty command, as after a closing ';', is passed over without an error.
  if (command.empty()) {
    return std::nullopt;
  }
  const std::string_view header = header_of(command);
  const std::string_view rest = trimmed(command.substr(header.size()));
  const CommandTable::Command* found = CommandTable::find(header);
  if (found == nullptr) {
    add_error(undefined_header.code, undefined_header.text);
    return std::nullopt;
  }
  Parameters parameters;
  // Splitting an empty text would give one empty parameter, and commands that take none would then
  // be refused.
  if (!rest.empty()) {
    for (const std::string_view parameter : split(rest, ',')) {
      parameters.push_back(trimmed(parameter));
    }
  }
  if (parameters.size() > found->parameters) {
    add_error(parameter_not_allowed.code, parameter_not_allowed.text);
    return std::nullopt;
  }
  return (this->*found->handler)(parameters);
}

void ScpiInstrument::add_error(int code, std::string_view text) {
  // With 20 entries held, the newest is overwritten by the overflow entry and the error at hand is
  // dropped; the older ones stay in order.
  if (errors_.size() >= error_queue_size) {
    errors_.back() = error_entry(-350, "Queue overflow");
    return;
  }
  errors_.push_back(error_entry(code, text));
}

// Works on a local setup and stores it only once both parameters have passed, so a refused command
// leaves the old setup, delay and reading as they were. Returns false when it has queued a
// refusal.
bool ScpiInstrument::configure(Quantity quantity, const Parameters& parameters) {
  const Ranges& ranges = ranges_of(quantity);
  const double finest = function_of(quantity).resolution;
  Setup setup{quantity, ranges.fallback, finest};
  if (!parameters.empty()) {
    const std::span<const double> all = ranges.all();
    switch (choice_of(parameters[0])) {
      case Choice::minimum:
        setup.range = all.front();
        break;
      case Choice::maximum:
        setup.range = all.back();
        break;
      case Choice::fallback:
      // AUTO selects the same fixed range as DEF; the range does not follow the input later.
      case Choice::automatic:
        break;
      case Choice::number: {
        // The sign is ignored and the smallest range that holds the value is taken: 5 V gives the
        // 10 V range, -20 V gives 100 V, and 2000 V is refused.
        const double asked = std::fabs(*scpi_decimal(parameters[0]));
        const auto fits =
            std::find_if(all.begin(), all.end(), [asked](double range) { return range >= asked; });
        if (fits == all.end()) {
          add_error(out_of_range.code, out_of_range.text);
          return false;
        }
        setup.range = *fits;
        break;
      }
      case Choice::unknown:
        add_error(illegal_parameter.code, illegal_parameter.text);
        return false;
    }
  }
  if (parameters.size() == 2) {
    switch (choice_of(parameters[1])) {
      case Choice::minimum:
      case Choice::fallback:
        break;
      case Choice::maximum:
        // MAX means the coarsest resolution, a ten-thousandth of the range chosen above: 0.001 V
        // on the 10 V range, unless the function's finest is coarser.
        setup.resolution = std::max(setup.range * 1e-4, finest);
        break;
      case Choice::number: {
        const double asked = std::fabs(*scpi_decimal(parameters[1]));
        if (asked > setup.range) {
          add_error(out_of_range.code, out_of_range.text);
          return false;
        }
        // The bench's meters read no finer than their last digit.
        setup.resolution = std::max(asked, finest);
        break;
      }
      case Choice::automatic:
      case Choice::unknown:
        add_error(illegal_parameter.code, illegal_parameter.text);
        return false;
    }
  }
  setup_ = setup;
  trigger_delay_ = std::chrono::microseconds::zero();
  taken_.reset();
  // This error is queued although the setup has been applied, and the result is still true, so a
  // MEASure command goes on to read.
  if (setup_error_) {
    add_error(setup_error_->code, setup_error_->text);
  }
  return true;
}

std::string ScpiInstrument::take_reading() {
  const MeterInput input = measure_(setup_.quantity);
  // From here on the value is in the units of the ranges, which the overload check and the
  // rounding both need.
  const double value = input.value / function_of(setup_.quantity).bench_units_per_reading;
  if (input.status == MeterStatus::several_connected ||
      (input.status == MeterStatus::reading && std::fabs(value) > overrange * setup_.range)) {
    return reading_text_of(overload_reading);
  }
  // Rounds to the nearest step: 1.23456 at a resolution of 0.001 becomes 1.235. A status that is
  // neither a reading nor several_connected shows as zero.
  const double shown = input.status == MeterStatus::reading
                           ? std::round(value / setup_.resolution) * setup_.resolution
                           : 0.0;
  // Negative zero compares equal to 0 and is replaced, since the format would print it with a
  // minus sign.
  return reading_text_of(shown == 0 ? 0.0 : shown);
}

std::optional<std::string> ScpiInstrument::identify(const Parameters&) {
  return identity_;
}

// Restores the default voltage setup through configure, which also clears the delay and the held
// reading. Queued errors stay until *CLS or until they are read.
std::optional<std::string> ScpiInstrument::reset(const Parameters&) {
  configure(Quantity::dc_voltage, {});
  return std::nullopt;
}

std::optional<std::string> ScpiInstrument::clear_status(const Parameters&) {
  errors_.clear();
  return std::nullopt;
}

// Can answer at once, because each command has finished before the next one on the line runs.
std::optional<std::string> ScpiInstrument::operation_complete(const Parameters&) {
  return "1";
}

std::optional<std::string> ScpiInstrument::configure_voltage(const Parameters& parameters) {
  configure(Quantity::dc_voltage, parameters);
  return std::nullopt;
}

std::optional<std::string> ScpiInstrument::configure_current(const Parameters& parameters) {
  configure(Quantity::dc_current, parameters);
  return std::nullopt;
}

std::optional<std::string> ScpiInstrument::configuration(const Parameters&) {
  return "\"" + std::string(function_of(setup_.quantity).name) + " " +
         number_text("%+.6E", setup_.range) + "," + number_text("%+.6E", setup_.resolution) + "\"";
}

std::optional<std::string> ScpiInstrument::initiate(const Parameters&) {
  taken_ = take_reading();
  return std::nullopt;
}

// The reading is kept, so repeated fetches return the same text until a new reading or a
// configuration. With none held, the error is queued and no reply is given.
std::optional<std::string> ScpiInstrument::fetch(const Parameters&) {
  if (!taken_) {
    add_error(data_stale.code, data_stale.text);
  }
  return taken_;
}

std::optional<std::string> ScpiInstrument::read(const Parameters&) {
  taken_ = take_reading();
  return taken_;
}

std::optional<std::string> ScpiInstrument::measure_voltage(const Parameters& parameters) {
  // When the parameters are refused no reading is taken and no reply is sent; the client learns
  // why only from the error queue.
  return configure(Quantity::dc_voltage, parameters) ? read({}) : std::nullopt;
}

std::optional<std::string> ScpiInstrument::measure_current(const Parameters& parameters) {
  return configure(Quantity::dc_current, parameters) ? read({}) : std::nullopt;
}

// Hands out the oldest error first and removes it, so a client can ask until it gets code 0.
std::optional<std::string> ScpiInstrument::next_error(const Parameters&) {
  if (errors_.empty()) {
    return error_entry(0, "No error");
  }
  std::string error = std::move(errors_.front());
  errors_.pop_front();
  return error;
}

// A reading is complete when its handler returns, so there is nothing to stop; a held reading
// stays available to FETCh?.
std::optional<std::string> ScpiInstrument::abort(const Parameters&) {
  return std::nullopt;
}

std::optional<std::string> ScpiInstrument::set_trigger_delay(const Parameters& parameters) {
  if (parameters.empty()) {
    add_error(missing_parameter.code, missing_parameter.text);
    return std::nullopt;
  }
  double seconds = 0;
  switch (choice_of(parameters[0])) {
    case Choice::minimum:
    case Choice::fallback:
      break;
    case Choice::maximum:
      seconds = longest_trigger_delay;
      break;
    case Choice::number:
      seconds = *scpi_decimal(parameters[0]);
      // A negative delay is refused, unlike a negative range, whose sign is dropped. The earlier
      // delay then stays in force.
      if (seconds < 0 || seconds > longest_trigger_delay) {
        add_error(out_of_range.code, out_of_range.text);
        return std::nullopt;
      }
      break;
    case Choice::automatic:
    case Choice::unknown:
      add_error(illegal_parameter.code, illegal_parameter.text);
      return std::nullopt;
  }
  // Rounds to the nearest microsecond, so 1.5 s is kept as 1500000 and 0.0000004 s as zero.
  trigger_delay_ =
      std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
  return std::nullopt;
}

// Answers in seconds in the form of a reading: 1.5 s gives +1.50000000E+00.
std::optional<std::string> ScpiInstrument::trigger_delay(const Parameters&) {
  return reading_text_of(std::chrono::duration<double>(trigger_delay_).count());
}

}  // namespace trimbench
