#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace trimbench::virtual_pc {

// One access of the guest's processor to an I/O port, as the machine saw it.
struct PortAccess {
  char direction;  // 'w' or 'r'
  std::uint32_t port;
  std::uint64_t value;  // only the bytes of its size
  unsigned size;        // in bytes
};

// The console's UART, whose bytes carry the marks between the cases.
inline constexpr std::uint32_t console_uart = 0x3F8;
inline constexpr std::uint32_t uart_ports = 8;

// QEMU's record of one boot, from the trace events memory_region_ops_write and _read, cut into
// the cases that init marked on the console with the lines "trimbench case NAME begin" and
// "trimbench case NAME end". A case holds the port accesses between its two marks, all but
// those of the console's UART that write the marks themselves; memory-mapped devices are left
// out. Throws std::runtime_error when a line cannot be read, a mark is missing or out of
// order, the console says anything else during a case, or its UART is touched between two of
// the case's own accesses.
std::map<std::string, std::vector<PortAccess>> cases_in_record(std::string_view record);

// The accesses as TRIMBENCH_TRACE writes them: "w PORT VALUE" or "r PORT VALUE", one a line;
// an access of more than a byte shows its size, as no trace line has one: "w PORT VALUE/SIZE".
std::string trace_lines(const std::vector<PortAccess>& accesses);

// Where two texts of lines first differ, with both lines, or empty when they are the same.
std::string first_difference(std::string_view expected, std::string_view actual);

}  // namespace trimbench::virtual_pc
