/*
 * Cuts a machine's trace into named cases and compares traces as text. cases_in_record feeds the
 * parsed accesses in order to a Cutter, which rebuilds the console's text from the bytes written
 * to the UART and opens or closes a case when a finished line holds a mark. Accesses to other
 * ports go into the open case's window, or are dropped between cases. The order of the record is
 * therefore what decides which case an access belongs to.
 */
#include "virtual_pc/machine_record.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace trimbench::virtual_pc {
namespace {

// x86 I/O ports have 16 bits, so a higher address belongs to a memory-mapped device.
constexpr std::uint32_t highest_port = 0xFFFF;

std::runtime_error record_error(const std::string& what) {
  return std::runtime_error("machine record: " + what);
}

// The number after `label` in the line, in the base given.
std::optional<std::uint64_t> field(std::string_view line, std::string_view label, int base) {
  const std::size_t at = line.find(label);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  // from_chars takes no 0x prefix, so a label for a hexadecimal field has to include it. The blank
  // that begins each label keeps it from matching the tail of a longer word.
  const char* const begin = line.data() + at + label.size();
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(begin, line.data() + line.size(), number, base);
  if (error != std::errc{} || end == begin) {
    return std::nullopt;
  }
  return number;
}

// An access of the record's line, or nothing for a line of another trace event.
std::optional<PortAccess> parse_access(std::string_view line) {
  char direction = 0;
  if (line.find("memory_region_ops_write ") != std::string_view::npos) {
    direction = 'w';
  } else if (line.find("memory_region_ops_read ") != std::string_view::npos) {
    direction = 'r';
  } else {
    return std::nullopt;
  }
  const auto address = field(line, " addr 0x", 16);
  const auto value = field(line, " value 0x", 16);
  const auto size = field(line, " size ", 10);
  if (!address || !value || !size || *size == 0 || *size > 8) {
    throw record_error("cannot read the line \"" + std::string(line) + "\"");
  }
  // A shift by 64 bits would be undefined, hence the separate mask for size 8. For size 1 the mask
  // is 0xff, so a read of all ones is kept as 255.
  const std::uint64_t mask = *size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * *size)) - 1;
  return PortAccess{direction, static_cast<std::uint32_t>(*address), *value & mask,
                    static_cast<unsigned>(*size)};
}

bool is_console_uart(const PortAccess& access) {
  return access.port >= console_uart && access.port < console_uart + uart_ports;
}

struct Mark {
  std::string name;
  bool begin;
};

// The mark a console line carries after the kernel's time stamp, if it is one.
std::optional<Mark> parse_mark(std::string_view line) {
  constexpr std::string_view prefix = "trimbench case ";
  const std::size_t at = line.find(prefix);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  // For "trimbench case dio begin" the rest is "dio begin": the name ends at the first space, and
  // what follows must be exactly begin or end.
  const std::string_view rest = line.substr(at + prefix.size());
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view kind = rest.substr(space + 1);
  if (kind != "begin" && kind != "end") {
    return std::nullopt;
  }
  return Mark{std::string(rest.substr(0, space)), kind == "begin"};
}

// Follows the record access by access, the console's text among them.
class Cutter {
 public:
  void take(const PortAccess& access) {
    if (access.port > highest_port) {
      return;
    }
    if (is_console_uart(access)) {
      // The driver still touches the UART after the newline that completes a begin mark, and again
      // to write the end mark. Both are allowed, so a touch after an own access is just noted here
      // and becomes an error when another own access follows.
      if (in_case_ && seen_own_access_) {
        uart_since_own_access_ = true;
      }
      // The other UART registers, such as 0x3F9, carry no text.
      if (access.direction == 'w' && access.port == console_uart && access.size == 1) {
        take_console_byte(static_cast<char>(access.value));
      }
      return;
    }
    if (!in_case_) {
      return;
    }
    if (uart_since_own_access_) {
      throw record_error("the console's UART was touched during case " + name_);
    }
    seen_own_access_ = true;
    window_.push_back(access);
  }

  std::map<std::string, std::vector<PortAccess>> finish() {
    if (in_case_) {
      throw record_error("case " + name_ + " has no end mark: the machine stopped during it");
    }
    // Empties the cutter, so this is the last call on it.
    return std::move(cases_);
  }

 private:
  void take_console_byte(char byte) {
    if (byte != '\n') {
      line_ += byte;
      return;
    }
    // The console sends CR before LF; left in place, the CR would turn "begin" into "begin\r" and
    // the mark would not be recognised.
    if (!line_.empty() && line_.back() == '\r') {
      line_.pop_back();
    }
    const std::optional<Mark> mark = parse_mark(line_);
    // This has to come before line_ is cleared, as the message quotes it.
    if (in_case_ && !mark) {
      throw record_error("the console printed \"" + line_ + "\" during case " + name_);
    }
    line_.clear();
    if (!mark) {
      return;
    }
    if (mark->begin) {
      if (in_case_) {
        throw record_error("case " + mark->name + " begins within case " + name_);
      }
      if (cases_.contains(mark->name)) {
        throw record_error("case " + mark->name + " begins twice");
      }
      in_case_ = true;
      name_ = mark->name;
      window_.clear();
      seen_own_access_ = false;
      uart_since_own_access_ = false;
      return;
    }
    if (!in_case_ || mark->name != name_) {
      throw record_error("case " + mark->name + " ends without its begin mark");
    }
    // A case without accesses still gets its entry, with an empty list, so a caller can tell it
    // from a case that did not run.
    cases_[name_] = std::move(window_);
    window_ = {};
    in_case_ = false;
  }

  std::string line_;
  bool in_case_ = false;
  std::string name_;
  std::vector<PortAccess> window_;
  // The marks write to the UART before and after a case's own accesses, never between them.
  bool seen_own_access_ = false;
  bool uart_since_own_access_ = false;
  std::map<std::string, std::vector<PortAccess>> cases_;
};

// Takes the first line off the text and returns it without its newline; a last line that has none
// is returned whole.
std::string_view next_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

std::map<std::string, std::vector<PortAccess>> cases_in_record(std::string_view record) {
  Cutter cutter;
  while (!record.empty()) {
    // next_line shortens the record even when the line is of another event, which is what moves
    // the loop on.
    if (const std::optional<PortAccess> access = parse_access(next_line(record))) {
      cutter.take(*access);
    }
  }
  return cutter.finish();
}

std::string trace_lines(const std::vector<PortAccess>& accesses) {
  std::string lines;
  for (const PortAccess& access : accesses) {
    lines += access.direction;
    lines += ' ';
    lines += std::to_string(access.port);
    lines += ' ';
    lines += std::to_string(access.value);
    if (access.size != 1) {
      lines += '/';
      lines += std::to_string(access.size);
    }
    lines += '\n';
  }
  return lines;
}

std::string first_difference(std::string_view expected, std::string_view actual) {
  for (int line = 1; !expected.empty() || !actual.empty(); ++line) {
    // Noted before next_line consumes the texts, because an empty line and the end both come back
    // as an empty view. Comparing "" with "\n" thus reports the end against "", while "a" and
    // "a\n" count as the same.
    const bool expected_ended = expected.empty();
    const bool actual_ended = actual.empty();
    const std::string_view expected_line = next_line(expected);
    const std::string_view actual_line = next_line(actual);
    if (expected_ended != actual_ended || expected_line != actual_line) {
      const auto shown = [](bool ended, std::string_view text) {
        std::string quoted = "\"";
        quoted += text;
        quoted += '"';
        return ended ? std::string("the end") : quoted;
      };
      return "line " + std::to_string(line) + ": expected " + shown(expected_ended, expected_line) +
             ", got " + shown(actual_ended, actual_line);
    }
  }
  return "";
}

}  // namespace trimbench::virtual_pc
