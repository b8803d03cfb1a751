#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "bench/shared_bench.h"
#include "benchview/bench_view.h"
#include "console/key.h"
#include "text/help_table.h"

namespace trimbench {

// serial_given: Enter in the serial number's field, which holds what was typed.
enum class KeyOutcome { acted, ignored, quit, serial_given };

// What one key does in the view: pick a channel or a trimmer (which ends following the
// program), turn the trimmer fine or coarse, move the channel's jumper, move every jumper to what
// the program's next pass needs (P), change the reference, stick or free a digital input line,
// clear the faults, set the board back to as found (A twice), follow the program or pick by hand
// (F), open the field of the board's serial number (S), or end the view. While the field is
// open, the keys type into it, Enter gives it and Esc closes it; Ctrl+C still ends the view.
KeyOutcome act_on_view_key(const Key& key, BenchView& view, SharedBench& state);

// Every key text that the view acts on, as the keyboard gives it.
std::vector<std::string_view> view_key_texts();

// The keys as --help lists them, letters in either case.
inline constexpr std::array<HelpRow, 14> view_key_help{{
    {"F",
     "follow the program, as the view starts: it picks the channel and the trimmer that the "
     "program asks for, so that only the turning is left; or pick by hand"},
    {"Left Right, + -", "pick the channel, by hand: the arrow keys, or + and -"},
    {"1 2 3, Tab", "pick its trimmer VRn-1, VRn-2 or VRn-3, or the next one, by hand"},
    {"Up Down", "the arrow keys turn the trimmer a fine step"},
    {"PgUp PgDn", "turn it a coarse step, 100 fine steps"},
    {"J", "move the channel's jumper between unipolar (2-3) and bipolar (1-2)"},
    {"P",
     "move every channel's jumper to what the program's next pass needs: the routed state's, "
     "or, once every jumper is set and the last channel is routed, the next pass's"},
    {"R", "change the reference between 5 and 10 V"},
    {"[ ]", "pick a digital input line"},
    {"L H, O", "stick the line at 0 or at 1, or free it"},
    {"C", "free every line"},
    {"A",
     "twice: the first press asks, above the keys, for a second; the second, straight after, "
     "sets the board back as found, as --reset"},
    {"S",
     "type the board's serial number, up to 64 characters; Enter records a session of the "
     "board from then on, Esc leaves the field as the records were"},
    {"Q, Esc, Ctrl+C", "end the view"},
}};

// While following, the channel and trimmer picked are those that the program asks for, when it
// asks for one; otherwise the picks stay as they are.
void follow_program(ViewSelection& selection, const SharedBench& state);

}  // namespace trimbench
