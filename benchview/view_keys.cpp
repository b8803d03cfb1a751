/*
 * Turns a key press into a change of the view, of the shared bench, or into the wish to quit.
 * act_on_view_key is the way in: it settles the keys that quit, hands keys to the serial number's
 * field while that is open, and otherwise looks the key up in the view_keys table and calls the
 * function of its row. Those functions act on the channel, trimmer and input line held in the
 * view's selection and tell the outcome in its notice. While the selection is following,
 * follow_program brings it up to what the program asks for before the row's function runs.
 */
#include "benchview/view_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/board_model.h"
#include "bench/program_asks.h"
#include "benchview/bench_settings.h"
#include "records/session_record.h"

namespace trimbench {

namespace {

constexpr int input_lines = 16;

int wrapped(int value, int count) {
  // The remainder of a negative number is negative in C++, so one remainder is not enough: for -1
  // of 6, -1 + 6 is 5, the last. The second remainder brings 6 + 6 back to 0.
  return (value % count + count) % count;
}

// A channel or trimmer picked by hand ends following the program, until F.
void pick_by_hand(BenchView& view) {
  if (view.selection.following) {
    view.selection.following = false;
    view.notice = "picking by hand (F follows the program again): ";
  } else {
    // The callers append to the notice, so the last key's words must go first.
    view.notice.clear();
  }
}

// The step is a template argument so that each direction is a plain function that fits
// ViewKey::act.
template <int step>
void pick_channel(BenchView& view, SharedBench& state) {
  ViewSelection& picked = view.selection;
  // Comes before the notice is extended below, since it replaces or clears it.
  pick_by_hand(view);
  picked.channel = wrapped(picked.channel + step, traits_of(state.header.board).channels);
  view.notice += "channel " + std::to_string(picked.channel);
}

// The shared part of the number keys and Tab; the trimmer is named for the channel already picked.
void pick_trimmer(BenchView& view, Trimmer trimmer) {
  pick_by_hand(view);
  view.selection.trimmer = trimmer;
  view.notice += trimmer_name(view.selection.channel, trimmer) + " picked";
}

template <Trimmer trimmer>
void pick_trimmer(BenchView& view, SharedBench&) {
  pick_trimmer(view, trimmer);
}

// Steps through the enum by number, which relies on the trimmers being numbered from 0 without
// gaps.
void pick_next_trimmer(BenchView& view, SharedBench&) {
  pick_trimmer(view, static_cast<Trimmer>(wrapped(static_cast<int>(view.selection.trimmer) + 1,
                                                  trimmers_per_channel)));
}

// Turning does not end following. The notice gives the position that turn_trimmer returns, not the
// steps asked for.
template <std::int32_t steps>
void turn(BenchView& view, SharedBench& state) {
  const ViewSelection& picked = view.selection;
  const std::int32_t position = turn_trimmer(state, picked.channel, picked.trimmer, steps);
  view.notice = trimmer_name(picked.channel, picked.trimmer) + " at " + std::to_string(position) +
                (position == 1 || position == -1 ? " fine step" : " fine steps");
}

void move_the_jumper(BenchView& view, SharedBench& state) {
  const int channel = view.selection.channel;
  const Jumper moved = move_jumper(state, channel);
  view.notice =
      "channel " + std::to_string(channel) + " jumpered " + std::string(jumper_name(moved));
}

// The voltage pass that the program runs next, by the state it routes: its own, until every
// jumper is set for it and the board's last channel is routed, as it is when the program ends the
// pass and asks for the jumpers; then the one after it, unipolar, bipolar, then the loop.
CalibrationState pass_for_jumpers(const SharedBench& state, const ProgramAsks& asks) {
  const int channels = traits_of(state.header.board).channels;
  const std::optional<Jumper> needed = calibration_point(asks.state).jumper;
  // Where the state needs no jumper, needed is empty and equals no jumper that is set, so the
  // program's own pass is returned.
  bool every_jumper_set = true;
  for (int channel = 0; channel < channels; ++channel) {
    every_jumper_set = every_jumper_set && channel_settings(state, channel).jumper == needed;
  }
  // With six channels all jumpered unipolar and channel 5 routed in the unipolar pass, the answer
  // is bipolar; with channel 3 routed it stays unipolar.
  if (!every_jumper_set || asks.channel != channels - 1) {
    return asks.state;
  }
  // Uses the state's number as its place in calibration_states, so the enum and that array must
  // keep the same order. The remainder keeps the index inside the array after the last state.
  return calibration_states[(static_cast<std::size_t>(asks.state) + 1) % calibration_state_count];
}

// Pressing P twice can differ from pressing it once. With the last channel routed and one jumper
// wrong, the first press sets the routed pass; the second finds every jumper set and goes on to
// the next pass.
void set_jumpers_for_pass(BenchView& view, SharedBench& state) {
  const std::optional<ProgramAsks> asks = program_asks(state);
  if (!asks) {
    view.notice = "no single output is routed, so no pass to set the jumpers for";
    return;
  }
  const CalibrationState pass = pass_for_jumpers(state, *asks);
  const std::optional<Jumper> needed = calibration_point(pass).jumper;
  if (!needed) {
    view.notice = "the current loop pass needs no jumper; every jumper stays";
    return;
  }
  for (int channel = 0; channel < traits_of(state.header.board).channels; ++channel) {
    apply_setting(state, JumperSetting{channel, *needed});
  }
  view.notice = "every jumper " + std::string(jumper_name(*needed)) + ", for the " +
                std::string(jumper_name(*needed)) + " pass";
}

void change_the_reference(BenchView& view, SharedBench& state) {
  view.notice = "reference " + std::to_string(change_reference(state)) + " V";
}

template <int step>
void pick_line(BenchView& view, SharedBench&) {
  int& line = view.selection.input_line;
  line = wrapped(line + step, input_lines);
  view.notice = fault_setting_name(line / 8, line % 8) + " picked";
}

template <LineFault fault>
void set_line(BenchView& view, SharedBench& state) {
  const int input = view.selection.input_line / 8;
  const int bit = view.selection.input_line % 8;
  apply_setting(state, FaultSetting{input, bit, fault});
  view.notice = fault_setting_name(input, bit) + " " +
                (fault == LineFault::sound        ? "freed"
                 : fault == LineFault::stuck_at_0 ? "stuck at 0"
                                                  : "stuck at 1");
}

void clear_faults(BenchView& view, SharedBench& state) {
  for (int line = 0; line < input_lines; ++line) {
    apply_setting(state, FaultSetting{line / 8, line % 8, LineFault::sound});
  }
  view.notice = "every input line freed";
}

// The first A asks; only a second straight after sets the board back.
void as_found(BenchView& view, SharedBench& state) {
  // The flag only records the first press; act_on_view_key clears it once the next key of the
  // table has acted.
  if (!view.selection.as_found_asked) {
    view.selection.as_found_asked = true;
    view.notice = "press A again to set the board back to as found";
    return;
  }
  set_as_found(state);
  view.notice = "the board is as found: trimmers centred, jumpers unipolar, 5 V, no faults";
}

void follow_or_pick(BenchView& view, SharedBench& state) {
  ViewSelection& picked = view.selection;
  picked.following = !picked.following;
  // Needed although act_on_view_key has just called it, because following was still off then. When
  // following has just been turned off, this does nothing.
  follow_program(picked, state);
  view.notice = picked.following ? "following the program: the channel and trimmer it asks for"
                                 : "picking by hand: F follows the program again";
}

// An open, empty field is the whole change: from the next key on, act_on_view_key sends keys to
// type_serial.
void open_serial_field(BenchView& view, SharedBench&) {
  view.serial_field.emplace();
}

// What a key reaches: only the view, or what only the simulated bench has, since a real board's
// trimmers, jumpers, reference and lines are set by hand.
enum class Reach : std::uint8_t { view, board };

// One row of the key table. Reach defaults to the view, so a row that changes the bench must say
// Reach::board, or the key would act on a real board's state too.
struct ViewKey {
  std::string_view key;
  void (*act)(BenchView& view, SharedBench& state);
  Reach reach = Reach::view;
};

using namespace std::string_view_literals;

// Keys are matched whole and by case, hence a row for each case of a letter. The sv suffix keeps
// the leading zero character; without it "\0H" would end at once and be an empty key.
constexpr auto view_keys = std::to_array<ViewKey>({
    {"\0K"sv, pick_channel<-1>},
    {"-", pick_channel<-1>},
    {"\0M"sv, pick_channel<1>},
    {"+", pick_channel<1>},
    {"1", pick_trimmer<Trimmer::bipolar_zero>},
    {"2", pick_trimmer<Trimmer::unipolar_full_scale>},
    {"3", pick_trimmer<Trimmer::current_loop_zero>},
    {"\t", pick_next_trimmer},
    {"\0H"sv, turn<1>, Reach::board},
    {"\0P"sv, turn<-1>, Reach::board},
    {"\0I"sv, turn<coarse_steps>, Reach::board},
    {"\0Q"sv, turn<-coarse_steps>, Reach::board},
    {"j", move_the_jumper, Reach::board},
    {"J", move_the_jumper, Reach::board},
    {"p", set_jumpers_for_pass, Reach::board},
    {"P", set_jumpers_for_pass, Reach::board},
    {"r", change_the_reference, Reach::board},
    {"R", change_the_reference, Reach::board},
    {"[", pick_line<-1>},
    {"]", pick_line<1>},
    {"l", set_line<LineFault::stuck_at_0>, Reach::board},
    {"L", set_line<LineFault::stuck_at_0>, Reach::board},
    {"h", set_line<LineFault::stuck_at_1>, Reach::board},
    {"H", set_line<LineFault::stuck_at_1>, Reach::board},
    {"o", set_line<LineFault::sound>, Reach::board},
    {"O", set_line<LineFault::sound>, Reach::board},
    {"c", clear_faults, Reach::board},
    {"C", clear_faults, Reach::board},
    {"a", as_found, Reach::board},
    {"A", as_found, Reach::board},
    {"f", follow_or_pick},
    {"F", follow_or_pick},
    {"s", open_serial_field},
    {"S", open_serial_field},
});

constexpr std::string_view control_c = "\x03";
constexpr std::string_view escape = "\x1b";
// Q, and Ctrl+C and Esc as a terminal program's way out.
constexpr std::array<std::string_view, 4> quit_keys{"q", "Q", control_c, escape};
// In the serial number's field.
constexpr char enter[] = {static_cast<char>(key_code::enter), '\0'};
// Ends in a zero, as enter does, so that it compares with a key's text as a string of one
// character.
constexpr char backspace[] = {static_cast<char>(key_code::backspace), '\0'};

// A key while the serial number's field is open: printable ASCII types, Backspace takes back.
KeyOutcome type_serial(const Key& key, BenchView& view) {
  // The field must be open here; act_on_view_key checks that first.
  std::string& typed = *view.serial_field;
  if (key.text == enter) {
    // A number given leaves the field open with its text for the caller to take; Enter on an empty
    // field just closes it.
    if (!typed.empty()) {
      return KeyOutcome::serial_given;
    }
    view.serial_field.reset();
  } else if (key.text == escape) {
    view.serial_field.reset();
    view.notice = "the serial number is as it was";
  } else if (key.text == backspace) {
    // pop_back on an empty string is undefined, so this check must come first.
    if (typed.empty()) {
      return KeyOutcome::ignored;
    }
    typed.pop_back();
  } else if (key.text.size() == 1 && key.text[0] >= ' ' && key.text[0] <= '~' &&
             typed.size() < most_serial_characters) {
    typed += key.text;
  } else {
    return KeyOutcome::ignored;
  }
  return KeyOutcome::acted;
}

}  // namespace

// Quit keys first, then the table's in order. The views point at constants that last as long as
// the program.
std::vector<std::string_view> view_key_texts() {
  std::vector<std::string_view> keys(quit_keys.begin(), quit_keys.end());
  for (const ViewKey& row : view_keys) {
    keys.push_back(row.key);
  }
  return keys;
}

void follow_program(ViewSelection& selection, const SharedBench& state) {
  if (!selection.following) {
    return;
  }
  // When the program asks for nothing, the selection stays where it was.
  if (const std::optional<ProgramAsks> asks = program_asks(state)) {
    selection.channel = asks->channel;
    selection.trimmer = calibration_point(asks->state).trimmer;
  }
}

KeyOutcome act_on_view_key(const Key& key, BenchView& view, SharedBench& state) {
  // Tested before the field, so that Break and Ctrl+C quit even while a number is typed. The other
  // quit keys wait until after it: there q is a character and Esc closes the field.
  if (key.is_break || key.text == control_c) {
    return KeyOutcome::quit;
  }
  if (view.serial_field) {
    return type_serial(key, view);
  }
  if (std::find(quit_keys.begin(), quit_keys.end(), key.text) != quit_keys.end()) {
    return KeyOutcome::quit;
  }
  const auto found = std::find_if(view_keys.begin(), view_keys.end(),
                                  [&key](const ViewKey& entry) { return entry.key == key.text; });
  if (found == view_keys.end()) {
    return KeyOutcome::ignored;
  }
  // Taken before the key acts, since the first A sets the flag itself; testing the flag afterwards
  // would clear it at once and the second A would only ask again.
  const bool asked = view.selection.as_found_asked;
  // A turn or a jumper goes to what the program asks for now, whatever was drawn last.
  follow_program(view.selection, state);
  if (load(state.header.kind) == BenchKind::real_board && found->reach == Reach::board) {
    view.notice = "a real board is adjusted by hand: this key changes only a simulated bench";
  } else {
    found->act(view, state);
  }
  // Only a second A straight after the first sets the board back.
  if (asked) {
    view.selection.as_found_asked = false;
  }
  return KeyOutcome::acted;
}

}  // namespace trimbench
