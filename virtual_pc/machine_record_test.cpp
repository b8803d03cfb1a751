/*
 * Builds trace records by hand and checks how they are cut into cases, which ones are refused, and
 * how two traces are compared. The helpers stack up: access formats one event line, out and
 * console make port writes and whole console lines of it, and the tests join these into records. A
 * mark is therefore spelled out as UART traffic, byte by byte, and has to be put together again
 * before it can be recognised.
 */
#include "virtual_pc/machine_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace trimbench::virtual_pc {
namespace {

std::string access(const char* event, std::uint64_t address, std::uint64_t value, int size,
                   const char* region) {
  char line[160];
  // The line must fit the 160 bytes, since snprintf would cut a longer one and lose its line end.
  // The casts match %llx whatever type std::uint64_t is.
  std::snprintf(line, sizeof line,
                "memory_region_ops_%s cpu 0 mr 0x55d5c3a0 addr 0x%llx value 0x%llx size %d "
                "name '%s'\n",
                event, static_cast<unsigned long long>(address),
                static_cast<unsigned long long>(value), size, region);
  return line;
}

std::string out(std::uint64_t port, std::uint64_t value) {
  return access("write", port, value, 1, "io");
}

// A line on the kernel's console as the 8250 driver writes it: the interrupts masked, each
// byte after a look at the line status, CR before LF, then the interrupts put back.
std::string console(const std::string& text) {
  std::string record =
      access("read", 0x3F9, 5, 1, "serial") + access("write", 0x3F9, 0, 1, "serial");
  for (const char byte : "[    3.426770] " + text + "\r\n") {
    record += access("read", 0x3FD, 0x60, 1, "serial");
    // Without the cast a byte from 0x80 up could be sign-extended to a 64-bit value.
    record += access("write", 0x3F8, static_cast<unsigned char>(byte), 1, "serial");
  }
  return record + access("read", 0x3FD, 0x60, 1, "serial") + access("write", 0x3F9, 5, 1, "serial");
}

// A memory-mapped write, to be left out of a case even when it falls between the marks.
const std::string timer = access("write", 0xFEE000B0, 0, 4, "apic-msi");

TEST(MachineRecord, ACaseHoldsThePortAccessesBetweenItsMarks) {
  // The writes to port 0x70 lie outside the marks and must not show up in a case. Port 0xCF8 is
  // 3320 and 0x80000000 is 2147483648, shown with /4 for its four bytes.
  const std::string record =
      out(0x70, 0x8F) + console("Booting the kernel") + console("trimbench case dio begin") +
      timer + out(704, 15) + timer + access("read", 718, 0xFFFFFFFFFFFFFFFF, 1, "io") +
      access("write", 0xCF8, 0x80000000, 4, "pci-conf-idx") + console("trimbench case dio end") +
      out(0x70, 0x8F) + console("trimbench case refused begin") +
      console("trimbench case refused end");
  const auto cases = cases_in_record(record);
  ASSERT_EQ(cases.size(), 2u);
  // An unassigned port reads all ones, of which the access's size keeps a byte.
  EXPECT_EQ(trace_lines(cases.at("dio")), "w 704 15\nr 718 255\nw 3320 2147483648/4\n");
  // A case with nothing between its marks still has an entry, or at() would throw.
  EXPECT_EQ(trace_lines(cases.at("refused")), "");
}

TEST(MachineRecord, ARecordThatCannotBeCutIsRefused) {
  const std::string begin = console("trimbench case one begin");
  const std::string end = console("trimbench case one end");
  // Each record breaks one rule. In the third, a look at the line status stands between two port
  // writes, so it belongs to no mark; in the last, the event line lacks its value and name.
  const struct {
    std::string record;
    std::string error;
  } faults[] = {
      {begin + out(704, 1),
       "machine record: case one has no end mark: the machine stopped during it"},
      {begin + out(704, 1) + console("traps: m517trim general protection") + end,
       "machine record: the console printed \"[    3.426770] traps: m517trim general protection\" "
       "during case one"},
      {begin + out(704, 1) + access("read", 0x3FD, 0x60, 1, "serial") + out(705, 2) + end,
       "machine record: the console's UART was touched during case one"},
      {begin + console("trimbench case two begin"),
       "machine record: case two begins within case one"},
      {begin + end + begin + end, "machine record: case one begins twice"},
      {console("trimbench case one end"), "machine record: case one ends without its begin mark"},
      {begin + out(704, 1) + console("trimbench case two end"),
       "machine record: case two ends without its begin mark"},
      {begin + "memory_region_ops_write cpu 0 mr 0x1 addr 0x2c0 size 1\n" + end,
       "machine record: cannot read the line \"memory_region_ops_write cpu 0 mr 0x1 addr 0x2c0 "
       "size 1\""},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.error);
    try {
      cases_in_record(fault.record);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "the record was cut";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), fault.error);
    }
  }
}

TEST(MachineRecord, TheFirstDifferenceOfTwoTracesNamesItsLine) {
  EXPECT_EQ(first_difference("w 704 15\nw 705 255\n", "w 704 15\nw 705 255\n"), "");
  EXPECT_EQ(first_difference("w 704 15\nw 705 255\n", "w 704 15\nw 705 254\n"),
            "line 2: expected \"w 705 255\", got \"w 705 254\"");
  // Lines count from 1, and the text that runs out first is reported as "the end".
  EXPECT_EQ(first_difference("w 704 15\n", "w 704 15\nr 718 255\n"),
            "line 2: expected the end, got \"r 718 255\"");
  EXPECT_EQ(first_difference("w 704 15\n", ""), "line 1: expected \"w 704 15\", got the end");
  // Empty lines after the last are lines all the same.
  EXPECT_EQ(first_difference("w 704 15\n", "w 704 15\n\n"), "line 2: expected the end, got \"\"");
  // Two lines are left over here, but only the first of them is told.
  EXPECT_EQ(first_difference("w 704 15\n\n\n", "w 704 15\n"), "line 2: expected \"\", got the end");
}

}  // namespace
}  // namespace trimbench::virtual_pc
