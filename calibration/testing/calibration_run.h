#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calibration_points/calibration_state.h"
#include "console/screen.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"
#include "dio_test/loopback.h"
#include "launch/testing/headless_run.h"
#include "ports/port_map.h"
#include "ports/testing/port_texts.h"

namespace trimbench::testing {

// What the tests of a calibration program compare its screens and port writes by.
struct CalibrationLayout {
  int channel_count;
  std::uint16_t select_base;  // the jig's meter select
  const DioPorts& dio_ports;
  // Rows 1 to 8 of every screen after start-up: the title and the menu.
  std::string_view main_menu_rows;
  // The routing that a step writes after its code, by calibration state and then by channel: the
  // jig's relays and meter select, as writes_text shows them.
  std::array<std::span<const std::string_view>, calibration_state_count> routings;
};

// The headless run of a calibration program, with the texts its tests expect.
template <const ProgramIdentity& identity, auto body, const CalibrationLayout& layout>
struct CalibrationRun : ProgramRun<identity, body> {
  static constexpr const CalibrationLayout& calibration_layout = layout;

  // The board's code registers and the jig's meter select.
  static bool code_or_select_port(std::uint16_t port) {
    static const PortFilter filter = code_or_select_ports(layout.channel_count, layout.select_base);
    return filter(port);
  }

  // A channel's code parts, then its meter select, as writes_text shows them.
  static std::string code_and_select(int channel, int high_part, int low_part, bool current_loop) {
    return testing::code_and_select(channel, high_part, low_part, layout.select_base, current_loop);
  }

  static std::string_view routing_of(CalibrationState state, int channel) {
    return layout.routings[static_cast<std::size_t>(state)][static_cast<std::size_t>(channel)];
  }

  // Every write of a step: the bytes of the channel's code, high part first, then its routing.
  static std::string step_writes_of(CalibrationState state, int channel, int high_byte,
                                    int low_byte) {
    const int port = board_base + 2 * channel;
    return std::to_string(port) + "=" + std::to_string(high_byte) + " " + std::to_string(port + 1) +
           "=" + std::to_string(low_byte) + " " + std::string(routing_of(state, channel));
  }

  // The same for a whole code.
  static std::string whole_code_and_select(int channel, int code, bool current_loop) {
    return code_and_select(channel, code / 256, code % 256, current_loop);
  }

  // A whole screen of the program as full_screen_text shows it, given from row 9 on; a golden
  // may start on the line after its opening quote.
  static std::string screen_below_menu(std::string_view rows_9_to_25) {
    return stacked_rows(layout.main_menu_rows, rows_9_to_25);
  }

  // The board's digital outputs and inputs, which only the digital I/O test uses.
  static bool digital_io_port(const PortAccess& access) {
    const DioPorts& ports = layout.dio_ports;
    return access.port == ports.output_first || access.port == ports.output_second ||
           access.port == ports.input_first || access.port == ports.input_second;
  }

  // The keys of a whole test-all sequence: L, every hold of a pass idle, Enter at each of the
  // two prompts, and one poll after the last hold.
  static void type_whole_test_all(ScriptedTerminal& terminal) {
    const std::size_t pass_polls = static_cast<std::size_t>(layout.channel_count) * 5000;
    terminal.type("L").idle(pass_polls).type("\n").idle(pass_polls).type("\n").idle(pass_polls + 1);
  }

  // A screen of the program, given from row 9 on, with the scale's marker alone blinking.
  static void expect_screen_with_marker(const Screen& screen, std::string_view rows_9_to_25,
                                        int marker_column) {
    EXPECT_EQ(full_screen_text(screen), screen_below_menu(rows_9_to_25));
    EXPECT_EQ(highlighted_columns(screen, 10), std::to_string(marker_column));
    EXPECT_EQ(screen.attribute_at(10, marker_column), 248);
  }

  // The end of a whole test-all sequence: the digital I/O test's verdict on row 22, the prompts'
  // highlight gone, and the test the last thing on the bus, its 256 patterns of six accesses.
  static void expect_sequence_end(const Screen& last, std::string_view verdict_row,
                                  const std::vector<PortAccess>& accesses) {
    EXPECT_EQ(row_text(last, 22), verdict_row);
    EXPECT_EQ(highlighted_columns(last, 9), "");
    const auto first = std::find_if(accesses.begin(), accesses.end(), digital_io_port);
    EXPECT_EQ(accesses.end() - first, 256 * 6);
  }

  // The digital I/O test from its first write, then a step's eight writes of code and routing.
  static void expect_digital_io_test_then(const std::vector<PortAccess>& accesses,
                                          std::string_view step_writes) {
    ASSERT_EQ(accesses.size(), 256 * 6 + 8);
    EXPECT_EQ(accesses.front(), (PortAccess{'w', layout.dio_ports.output_first, 0}));
    EXPECT_EQ(writes_text({accesses.end() - 8, accesses.end()}), step_writes);
  }

  // The two prompts of a test-all sequence, each with columns 10 to 59 of row 9 blinking.
  static void expect_two_highlighted_prompts(const std::vector<Screen>& prompt_screens) {
    ASSERT_EQ(prompt_screens.size(), 2U);
    for (const Screen& screen : prompt_screens) {
      EXPECT_EQ(highlighted_columns(screen, 9), "10-59");
      EXPECT_EQ(screen.attribute_at(9, 10), 248);
    }
  }
};

}  // namespace trimbench::testing
