#pragma once

#include <string>
#include <string_view>

#include "bench/board_model.h"
#include "bench/simulated_bench.h"

namespace trimbench {

// What an operator sets on a bench by hand, by name: "VR1-2=150" (a trimmer's position in
// fine steps), "ch0.jumper=bipolar", "reference=10", "input1.bit3=stuck1". The names are those
// of the bench's JSON.

// Reads "NAME=VALUE" for the board. Throws StartRefusal with one line saying what is wrong and
// what would be right.
Setting parse_setting(const BoardTraits& board, std::string_view text);

// The names as settings and the JSON use them, with the trimmers' (trimmer_name).
std::string jumper_setting_name(int channel);        // "ch0.jumper"
std::string fault_setting_name(int input, int bit);  // "input1.bit3"
std::string_view jumper_name(Jumper jumper);         // "unipolar", "bipolar"
std::string_view fault_name(LineFault fault);        // "ok", "stuck0", "stuck1"

}  // namespace trimbench
