#pragma once

#include <cstdint>
#include <span>

#include "calibration/drawn_screen.h"
#include "calibration/key_loop.h"
#include "calibration/main_screen_loop.h"
#include "console/console.h"
#include "console/placed_text.h"
#include "ports/port_io.h"
#include "ports/port_map.h"

namespace trimbench {

// One run of a calibration program: its state record, the two layers it talks to, and what
// its step last drew the screen from.
template <typename State>
struct CalibrationProgram {
  Console& console;
  PortIo& io;
  State state{};
  DrawnScreen<State> step_screen{};
};

// What a calibration program is made of, beside its state record.
template <typename State>
struct CalibrationParts {
  std::uint16_t segment;                       // of the direct writes into the text screen
  std::span<const std::uint16_t> relay_ports;  // the jig's, released at start in this order
  std::span<const PlacedText> main_menu;       // the title and the menu
  // On the main screen's every return: the scale and what else the program shows of its
  // output, then the output written and the meter routed to it.
  void (*draw_outputs)(Console&, const State&);
  void (*write_outputs)(const State&, PortIo&);
  KeyLoopParts<CalibrationProgram<State>> key_loop;
};

// The program's body: start-up from the state record's first values, then the main screen
// until Q.
template <typename State>
[[noreturn]] void run_calibration_program(Console& console, PortIo& io,
                                          const CalibrationParts<State>& parts) {
  console.select_segment(parts.segment);
  for (const std::uint16_t port : parts.relay_ports) {
    write_port(io, port, relays_released);
  }
  CalibrationProgram<State> program{console, io};
  console.clear_screen();
  const auto refresh = [&parts](CalibrationProgram<State>& running) {
    parts.draw_outputs(running.console, running.state);
    parts.write_outputs(running.state, running.io);
  };
  show_main_screen(program, parts.main_menu, refresh, [&parts](CalibrationProgram<State>& running) {
    return run_key_loop(running, parts.key_loop);
  });
}

}  // namespace trimbench
