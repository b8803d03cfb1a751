/*
 * Turns one typed control line into a new set of simulated meter faults, and a set of faults back
 * into words. Parsing works on a copy of the faults it is given, so a line either yields a
 * complete new set or throws a Failure and leaves the caller's set as it was. Words that only
 * switch a flag go through a table; the others have branches of their own. Nothing here keeps
 * state between calls.
 */
#include "benchmeter/meter_faults.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "text/failure.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

// The faults that are switched on by their word alone.
struct FlagFault {
  std::string_view word;
  bool MeterFaults::*on;
};
// A new flag needs its row here to be parsed, and separately its phrase in faults_text and its
// mention in control_help.
constexpr std::array<FlagFault, 5> flag_faults{{
    {"silent", &MeterFaults::silent},
    {"drop", &MeterFaults::drop},
    {"garbage", &MeterFaults::garbage},
    {"split", &MeterFaults::split},
    {"endless", &MeterFaults::endless},
}};

constexpr int longest_slow = 60000;
constexpr int default_error = -330;
constexpr std::string_view default_error_text = "Self-test failed";

// Cuts the first word off line and leaves the rest with its leading blanks: " error -222 x" gives
// "error" and leaves " -222 x". A blank line gives an empty word. The word is a view into the
// caller's text and must not outlive it.
std::string_view first_word(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = line.find_first_of(" \t");
  const std::string_view word = line.substr(0, end);
  line = end == std::string_view::npos ? std::string_view() : line.substr(end);
  return word;
}

// Digits with an optional sign, and nothing else.
std::optional<int> whole_number(std::string_view text) {
  // from_chars reads a minus but no plus, so the plus comes off here; "+-5" would then pass as -5
  // if it were not refused.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) {
      return std::nullopt;
    }
  }
  int value = 0;
  const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping before the end refuses "5ms"; a number too big for int comes back as an error.
  if (text.empty() || error != std::errc() || last != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

[[noreturn]] void refuse(std::string_view line, std::string_view why) {
  throw Failure("\"" + printable(line) + "\" " + std::string(why));
}

bool printable_ascii(std::string_view text) {
  for (const char c : text) {
    // The double quote is out because faults_text sets the text between quotes. Bytes above 0x7f
    // fail whether char is signed or not.
    if (c < ' ' || c > '~' || c == '"') {
      return false;
    }
  }
  return true;
}

}  // namespace

ControlLine parse_control_line(std::string_view line, const MeterFaults& faults) {
  std::string_view rest = line;
  const std::string_view word = first_word(rest);
  ControlLine control;
  control.faults = faults;
  MeterFaults& next = control.faults;
  // With only blanks left the search gives npos, which min turns into the size, so after is empty
  // and " garbage " still counts as a word alone.
  const std::string_view after = rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
  const auto alone = [&] {
    if (!after.empty()) {
      refuse(line, "takes nothing after " + std::string(word));
    }
  };
  if (word == "slow") {
    const std::optional<int> milliseconds = whole_number(after);
    if (!milliseconds || *milliseconds < 1 || *milliseconds > longest_slow) {
      refuse(line, "needs the delay in milliseconds, 1 to 60000: slow 300");
    }
    next.slow = std::chrono::milliseconds(*milliseconds);
  } else if (const auto* flag =
                 std::find_if(flag_faults.begin(), flag_faults.end(),
                              [word](const FlagFault& fault) { return fault.word == word; });
             flag != flag_faults.end()) {
    alone();
    next.*(flag->on) = true;
  } else if (word == "normal") {
    alone();
    next = MeterFaults{};
  } else if (word == "help") {
    alone();
    control.help = true;
  } else if (word == "error") {
    // Stands when error comes alone; a code and text replace it below.
    next.error = MeterErrorEntry{default_error, std::string(default_error_text)};
    if (!after.empty()) {
      std::string_view text = after;
      // first_word also moves text past the code: "-222 Data out of range" gives -222 and leaves
      // the words with one blank before them, stripped next.
      const std::optional<int> code = whole_number(first_word(text));
      const std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
      text.remove_prefix(start);
      if (!code || *code == 0 || *code < -999 || *code > 999 || text.empty() ||
          !printable_ascii(text)) {
        refuse(line,
               "needs a code from -999 to 999 but 0, then the text without quotes: "
               "error -222 Data out of range");
      }
      next.error = MeterErrorEntry{*code, std::string(text)};
    }
  } else {
    refuse(line, "is no control; give one of: " + std::string(control_help));
  }
  return control;
}

std::string faults_text(const MeterFaults& faults) {
  std::vector<std::string> parts;
  if (faults.slow.count() > 0) {
    parts.push_back("answers " + std::to_string(faults.slow.count()) + " ms late");
  }
  if (faults.silent) {
    parts.emplace_back("answers nothing");
  }
  if (faults.drop) {
    parts.emplace_back("drops the connection at a command");
  }
  if (faults.garbage) {
    parts.emplace_back("answers garbage");
  }
  if (faults.split) {
    parts.emplace_back("answers in pieces");
  }
  if (faults.endless) {
    parts.emplace_back("answers a line without end");
  }
  if (faults.error) {
    parts.push_back("error " + std::to_string(faults.error->code) + ",\"" + faults.error->text +
                    "\" in the queue after every setup");
  }
  if (parts.empty()) {
    return "none";
  }
  std::string text = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    text += ", " + parts[i];
  }
  return text;
}

}  // namespace trimbench
