#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/testing/screen_text.h"
#include "launch/testing/headless_run.h"
#include "ports/port_map.h"
#include "ports/testing/port_texts.h"

namespace trimbench::testing {

// What the tests of a calibration program compare its screens and port writes by.
struct CalibrationLayout {
  int channel_count;
  std::uint16_t select_base;  // the jig's meter select
  // Rows 1 to 8 of every screen after start-up: the title and the menu.
  std::string_view main_menu_rows;
};

// The headless run of a calibration program, with the texts its tests expect.
template <const ProgramIdentity& identity, auto body, const CalibrationLayout& layout>
struct CalibrationRun : ProgramRun<identity, body> {
  // The board's code registers and the jig's meter select.
  static bool code_or_select_port(std::uint16_t port) {
    static const PortFilter filter = code_or_select_ports(layout.channel_count, layout.select_base);
    return filter(port);
  }

  // A channel's code parts, then its meter select, as writes_text shows them.
  static std::string code_and_select(int channel, int high_part, int low_part, bool current_loop) {
    return testing::code_and_select(channel, high_part, low_part, layout.select_base, current_loop);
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
};

}  // namespace trimbench::testing
