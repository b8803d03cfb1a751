#pragma once

#include <span>
#include <string_view>

#include "console/console.h"
#include "ports/port_io.h"

namespace trimbench {

// One fixed output of channel 0 of the M-539: the set-up notes shown first, and the code of
// value for the full-scale reference.
struct M539Output {
  std::string_view program;
  std::string_view summary;  // what it is, as --help tells
  std::span<const std::string_view> notes;
  float reference;
  float value;
  double (*code)(double value, double reference);
};

namespace m539_notes {

inline constexpr std::string_view unipolar[] = {
    " Set M-59  1. Unipoar Mode ",
    "           2. Vref = 5V ",
    " Analog output Range = 0 - 5V",
    " Press < Enter > Key Analog output Channel 0 Will Output  3.5V",
};
inline constexpr std::string_view bipolar[] = {
    " Set M-539  1. Bipoar Mode ",
    "           2. Vref = 5V ",
    " Analog output Range = -5 ~ +5V",
    " Press < Enter > Key Analog output Channel 0 Will Output  3.5V",
};
inline constexpr std::string_view current_loop[] = {
    " Set M-539  1. Unipoar Mode ",
    "            2. Vref = 5V ",
    "            3. Current Loop",
    "            4. you should input a external power (Over 9V) in current loop circurt",
    " Analog output Range = 0 - 5V",
    " Press < Enter > Key Analog Current output Channel 0 Will Output  10mA",
};

}  // namespace m539_notes

inline constexpr M539Output m539_outputs[] = {
    {"m539ex1", "sets channel 0 of an M-539 board to 3.5 V, unipolar", m539_notes::unipolar, 5,
     3.5f, [](double value, double reference) { return value * 4095 / reference; }},
    {"m539ex2", "sets channel 0 of an M-539 board to 3.5 V, bipolar", m539_notes::bipolar, 5, 3.5f,
     [](double value, double reference) { return value * 2048 / reference + 2048; }},
    {"m539ex3", "sets channel 0 of an M-539 board to 10 mA on the current loop",
     m539_notes::current_loop, 20, 10,
     [](double value, double reference) { return (value * 4095 - 16380) / (reference - 4) + 4; }},
};

// Shows the notes, waits for Enter and sets channel 0 of the M-539.
void run_m539_demo(Console& console, PortIo& ports, const M539Output& output);

}  // namespace trimbench
