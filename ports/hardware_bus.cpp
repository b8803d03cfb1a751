/*
 * Reaches I/O ports through ioperm and single-byte port instructions, after asking the host
 * whether anything else stands on them. HardwareBus::open() runs host_refusal(), gains each range,
 * then calls give_up_raw_io(); from there write() and read() pass on only ports within ranges_,
 * and the destructor withdraws the access. The checks return a reason or nothing, and open() turns
 * a reason into a StartRefusal. Order matters: the capability must last until the final range is
 * granted, and the granted ports stay usable without it.
 */
#include "ports/hardware_bus.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "text/failure.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace trimbench {
namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr bool has_io_bus = true;
// Returns 0 on success, else -1 with errno set. Only switching ports on needs CAP_SYS_RAWIO, so
// the destructor can still switch them off after it was given up.
int set_access(PortRange range, bool on) {
  return ioperm(range.first, range.count, on ? 1 : 0);
}
// outb takes the value first and the port second, the reverse of this function.
void out_byte(std::uint16_t port, std::uint8_t value) {
  outb(value, port);
}
std::uint8_t in_byte(std::uint16_t port) {
  return inb(port);
}
#else
// Never reached: open refuses first. They only let the class build elsewhere.
constexpr bool has_io_bus = false;
int set_access(PortRange, bool) {
  return 0;
}
void out_byte(std::uint16_t, std::uint8_t) {}
std::uint8_t in_byte(std::uint16_t) {
  return 255;
}
#endif

StartRefusal refusal(std::string_view reason) {
  return StartRefusal("cannot use the I/O ports: " + std::string(reason));
}

std::string system_reason(int error) {
  return std::generic_category().message(error);
}

// Both views point into the text that was parsed, so an entry must not outlive it.
struct IoportsEntry {
  std::size_t indent;
  std::uint32_t first;
  std::uint32_t last;
  std::string_view range_text;
  std::string_view name;
};

// One line of /proc/ioports: "  02c0-02cf : name", two spaces of indent per level.
std::optional<IoportsEntry> parse_ioports_line(std::string_view line) {
  IoportsEntry entry{};
  entry.indent = line.find_first_not_of(' ');
  if (entry.indent == std::string_view::npos) {
    return std::nullopt;
  }
  const char* const begin = line.data() + entry.indent;
  const char* const end = line.data() + line.size();
  // from_chars stops at the first character that is no hex digit: for "02c0-02cf" it yields 704
  // and leaves dash on the hyphen.
  const auto [dash, first_error] = std::from_chars(begin, end, entry.first, 16);
  if (first_error != std::errc{} || dash == end || *dash != '-') {
    return std::nullopt;
  }
  const auto [after, last_error] = std::from_chars(dash + 1, end, entry.last, 16);
  constexpr std::string_view separator = " : ";
  const std::string_view rest(after, static_cast<std::size_t>(end - after));
  if (last_error != std::errc{} || !rest.starts_with(separator)) {
    return std::nullopt;
  }
  entry.range_text = std::string_view(begin, static_cast<std::size_t>(after - begin));
  entry.name = rest.substr(separator.size());
  return entry;
}

// Lines that do not parse are dropped, and the text's order is kept, since claimed_port_refusal()
// tells nesting from the entry that follows. A last line without a newline is taken too.
std::vector<IoportsEntry> parse_ioports(std::string_view text) {
  std::vector<IoportsEntry> entries;
  while (!text.empty()) {
    const std::size_t line_end = text.find('\n');
    if (auto entry = parse_ioports_line(text.substr(0, line_end))) {
      entries.push_back(*entry);
    }
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
  }
  return entries;
}

constexpr std::uint32_t uart_ports = 8;

std::string hex_text(std::uint32_t port) {
  // Eight digits hold any 32-bit value, and to_chars adds no terminator, hence the end pointer.
  std::array<char, 8> hex{};
  char* const hex_end = std::to_chars(hex.data(), hex.data() + hex.size(), port, 16).ptr;
  return "0x" + std::string(hex.data(), hex_end);
}

std::string port_text(std::uint32_t port) {
  return std::to_string(port) + " (" + hex_text(port) + ")";
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

struct FileText {
  std::string text;
  int error = 0;
};

// Reads until nothing more comes instead of asking for the size, as /proc and /sys files do not
// report a true one. On failure error holds errno, otherwise 0, so an empty file differs from an
// unreadable one.
FileText read_file(const std::string& path) {
  FileText result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      result.error = errno;
    }
    if (got <= 0) {
      break;
    }
    result.text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return result;
}

using CapabilitySets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

// CAP_SYS_RAWIO is number 17; with 32 capabilities to a word that is bit 17 of word 0, which is
// why the sets are indexed by CAP_SYS_RAWIO / 32.
constexpr std::uint32_t raw_io_bit = std::uint32_t{1} << (CAP_SYS_RAWIO % 32);

// The process's capabilities; throws StartRefusal when they cannot be read.
CapabilitySets capability_sets() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  CapabilitySets sets{};
  if (::syscall(SYS_capget, &header, sets.data()) != 0) {
    throw refusal("cannot read the capabilities: " + system_reason(errno));
  }
  return sets;
}

}  // namespace

std::optional<std::string> lockdown_refusal(std::string_view lockdown_text) {
  const std::size_t open = lockdown_text.find('[');
  const std::size_t close = lockdown_text.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) {
    return std::nullopt;
  }
  // For "none [integrity] confidentiality" open is 5 and close is 15, so nine characters from 6 on
  // give "integrity". Text with no bracket pair counts as no lockdown.
  const std::string_view level = lockdown_text.substr(open + 1, close - open - 1);
  if (level == "none") {
    return std::nullopt;
  }
  return "the kernel is locked down (" + std::string(level) + ")";
}

std::optional<std::string> claimed_port_refusal(std::string_view ioports_text,
                                                std::span<const PortRange> ports) {
  const std::vector<IoportsEntry> entries = parse_ioports(ioports_text);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IoportsEntry& entry = entries[i];
    // Lines are listed parent first, so a deeper indent on the next line means this entry has
    // children. Those are judged on their own turn, and the parent's wider range would blame ports
    // that no child holds.
    const bool encloses_others = i + 1 < entries.size() && entries[i + 1].indent > entry.indent;
    if (encloses_others || entry.name.starts_with("PCI Bus ")) {
      continue;
    }
    for (const PortRange& range : ports) {
      // An empty range has no last port: first + 0 - 1 would fall below first, or wrap round at
      // port 0.
      if (range.count == 0) {
        continue;
      }
      const std::uint32_t first = range.first;
      const std::uint32_t last = first + range.count - 1U;
      // Two closed ranges overlap when each starts no later than the other ends. Ports 700 to 709
      // against 02c0-02cf (704 to 719) pass both tests, and the larger start, 704, is the first
      // port they share.
      if (entry.first <= last && first <= entry.last) {
        return "port " + port_text(std::max(first, entry.first)) + " is claimed by " +
               std::string(entry.name) + " (" + std::string(entry.range_text) +
               " in /proc/ioports)";
      }
    }
  }
  return std::nullopt;
}

std::vector<SerialPort> serial_ports(const std::string& tty_class) {
  std::vector<SerialPort> uarts;
  std::error_code error;
  // With the error code passed, a folder that cannot be opened gives an empty iteration and so an
  // empty list.
  for (const auto& entry : std::filesystem::directory_iterator(tty_class, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("ttyS")) {
      continue;
    }
    const FileText port = read_file(entry.path() / "port");
    const FileText type = read_file(entry.path() / "type");
    std::uint32_t base = 0;
    const std::string_view port_text = trimmed(port.text);
    // from_chars takes no "0x" prefix, so the prefix is tested first and then skipped; that test
    // also guarantees the two characters that + 2 steps over.
    if (port.error != 0 || type.error != 0 || trimmed(type.text) == "0" ||
        !port_text.starts_with("0x") ||
        std::from_chars(port_text.data() + 2, port_text.data() + port_text.size(), base, 16).ec !=
            std::errc{} ||
        base == 0) {
      continue;
    }
    uarts.push_back({name, base});
  }
  return uarts;
}

std::optional<std::string> serial_port_refusal(std::span<const SerialPort> uarts,
                                               std::span<const PortRange> ports,
                                               const std::string& tty_class) {
  for (const SerialPort& uart : uarts) {
    const std::uint32_t last = uart.base + uart_ports - 1;
    for (const PortRange& range : ports) {
      if (range.count == 0) {
        continue;
      }
      const std::uint32_t first = range.first;
      if (uart.base <= first + range.count - 1U && first <= last) {
        return "port " + port_text(std::max(first, uart.base)) + " is taken by serial port " +
               uart.name + " (" + hex_text(uart.base) + " to " + hex_text(last) + " in " +
               tty_class + ")";
      }
    }
  }
  return std::nullopt;
}

// The first reason found wins. Only ENOENT excuses a lockdown file that cannot be read; another
// error is itself a reason, as the level is then unknown.
std::optional<std::string> host_refusal(const HostFiles& files, std::span<const PortRange> ports) {
  const FileText lockdown = read_file(files.lockdown);
  if (lockdown.error == 0) {
    if (auto reason = lockdown_refusal(lockdown.text)) {
      return reason;
    }
  } else if (lockdown.error != ENOENT) {
    return "cannot read " + files.lockdown + ": " + system_reason(lockdown.error);
  }
  if (auto reason = serial_port_refusal(serial_ports(files.tty_class), ports, files.tty_class)) {
    return reason;
  }
  const FileText ioports = read_file(files.ioports);
  if (ioports.error != 0) {
    return "cannot read " + files.ioports + ": " + system_reason(ioports.error);
  }
  return claimed_port_refusal(ioports.text, ports);
}

void give_up_raw_io() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // capset replaces whole sets, so the current ones are read first and one bit is cleared, leaving
  // other capabilities as they were.
  CapabilitySets sets = capability_sets();
  __user_cap_data_struct& set = sets[CAP_SYS_RAWIO / 32];
  const std::uint32_t keep = ~raw_io_bit;
  set.effective &= keep;
  set.permitted &= keep;
  set.inheritable &= keep;
  if (::syscall(SYS_capset, &header, sets.data()) != 0) {
    throw refusal("cannot give up CAP_SYS_RAWIO: " + system_reason(errno));
  }
  // Without CAP_SETPCAP the bounding set stays, which is harmless once permitted is empty.
  if (::prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0) != 0 && errno != EPERM) {
    throw refusal("cannot give up CAP_SYS_RAWIO: " + system_reason(errno));
  }
}

std::unique_ptr<HardwareBus> HardwareBus::open(std::span<const PortRange> ports) {
  if (!has_io_bus) {
    throw refusal("this machine has no PC I/O bus");
  }
  // Checked before asking: under lockdown ioperm fails as if the right were missing.
  if (auto reason = host_refusal(HostFiles{}, ports)) {
    throw refusal(*reason);
  }
  // Built before the first grant so that a throw in the loop or in give_up_raw_io() destroys it
  // and withdraws what was already granted.
  std::unique_ptr<HardwareBus> bus(new HardwareBus(ports));
  for (const PortRange& range : ports) {
    if (set_access(range, true) != 0) {
      // Saved at once, since the capget call below may overwrite errno.
      const int error = errno;
      if (error == EPERM) {
        // With the right held, the kernel itself says no, as a locked-down one does where
        // its lockdown file is not to be seen.
        const bool held = (capability_sets()[CAP_SYS_RAWIO / 32].effective & raw_io_bit) != 0;
        throw refusal(held ? "the kernel refuses them although the program has CAP_SYS_RAWIO "
                             "(is it locked down?)"
                           : "needs root or CAP_SYS_RAWIO");
      }
      throw refusal("ports " + std::to_string(range.first) + " to " +
                    std::to_string(range.first + range.count - 1) + ": " + system_reason(error));
    }
  }
  give_up_raw_io();
  return bus;
}

HardwareBus::HardwareBus(std::span<const PortRange> ports) : ranges_(ports.begin(), ports.end()) {}

HardwareBus::~HardwareBus() {
  for (const PortRange& range : ranges_) {
    set_access(range, false);
  }
}

void HardwareBus::write(std::uint16_t port, std::uint8_t value) {
  if (covers(ranges_, port)) {
    out_byte(port, value);
  }
}

std::uint8_t HardwareBus::read(std::uint16_t port) {
  return covers(ranges_, port) ? in_byte(port) : std::uint8_t{255};
}

}  // namespace trimbench
