#include "benchview/view_keys.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "bench/board_model.h"
#include "bench/program_asks.h"
#include "benchview/bench_settings.h"

namespace trimbench {

namespace {

enum class Action {
  previous_channel,
  next_channel,
  trimmer_1,
  trimmer_2,
  trimmer_3,
  next_trimmer,
  fine_up,
  fine_down,
  coarse_up,
  coarse_down,
  next_jumper,
  other_reference,
  previous_line,
  next_line,
  stick_at_0,
  stick_at_1,
  free_line,
  clear_faults,
  as_found,
  follow,
  quit,
};

struct ViewKey {
  std::string_view key;
  Action action;
};

using namespace std::string_view_literals;

constexpr std::array<ViewKey, 32> view_keys{{
    {"\0K"sv, Action::previous_channel},
    {"-", Action::previous_channel},
    {"\0M"sv, Action::next_channel},
    {"+", Action::next_channel},
    {"1", Action::trimmer_1},
    {"2", Action::trimmer_2},
    {"3", Action::trimmer_3},
    {"\t", Action::next_trimmer},
    {"\0H"sv, Action::fine_up},
    {"\0P"sv, Action::fine_down},
    {"\0I"sv, Action::coarse_up},
    {"\0Q"sv, Action::coarse_down},
    {"j", Action::next_jumper},
    {"J", Action::next_jumper},
    {"r", Action::other_reference},
    {"R", Action::other_reference},
    {"[", Action::previous_line},
    {"]", Action::next_line},
    {"l", Action::stick_at_0},
    {"L", Action::stick_at_0},
    {"h", Action::stick_at_1},
    {"H", Action::stick_at_1},
    {"o", Action::free_line},
    {"O", Action::free_line},
    {"c", Action::clear_faults},
    {"C", Action::clear_faults},
    {"a", Action::as_found},
    {"A", Action::as_found},
    {"f", Action::follow},
    {"F", Action::follow},
    {"q", Action::quit},
    {"Q", Action::quit},
}};

// Beside Q, as a terminal program's way out.
constexpr std::array<std::string_view, 2> other_quit_keys{"\x03", "\x1b"};

constexpr int input_lines = 16;

int wrapped(int value, int count) {
  return (value % count + count) % count;
}

void turn(BenchView& view, SharedBench& state, std::int32_t steps) {
  const ViewSelection& picked = view.selection;
  const std::int32_t position = turn_trimmer(state, picked.channel, picked.trimmer, steps);
  view.notice = trimmer_name(picked.channel, picked.trimmer) + " at " + std::to_string(position) +
                (position == 1 || position == -1 ? " fine step" : " fine steps");
}

void set_line(BenchView& view, SharedBench& state, LineFault fault) {
  const int input = view.selection.input_line / 8;
  const int bit = view.selection.input_line % 8;
  apply_setting(state, FaultSetting{input, bit, fault});
  view.notice = fault_setting_name(input, bit) + " " +
                (fault == LineFault::sound        ? "freed"
                 : fault == LineFault::stuck_at_0 ? "stuck at 0"
                                                  : "stuck at 1");
}

// A channel or trimmer picked by hand ends following the program, until F.
void pick_by_hand(BenchView& view) {
  if (view.selection.following) {
    view.selection.following = false;
    view.notice = "picking by hand (F follows the program again): ";
  } else {
    view.notice.clear();
  }
}

void act(Action action, BenchView& view, SharedBench& state) {
  ViewSelection& picked = view.selection;
  const int channels = traits_of(state.header.board).channels;
  switch (action) {
    case Action::previous_channel:
    case Action::next_channel:
      pick_by_hand(view);
      picked.channel =
          wrapped(picked.channel + (action == Action::next_channel ? 1 : -1), channels);
      view.notice += "channel " + std::to_string(picked.channel);
      return;
    case Action::trimmer_1:
    case Action::trimmer_2:
    case Action::trimmer_3:
    case Action::next_trimmer: {
      const int number = action == Action::next_trimmer
                             ? wrapped(static_cast<int>(picked.trimmer) + 1, trimmers_per_channel)
                             : static_cast<int>(action) - static_cast<int>(Action::trimmer_1);
      pick_by_hand(view);
      picked.trimmer = static_cast<Trimmer>(number);
      view.notice += trimmer_name(picked.channel, picked.trimmer) + " picked";
      return;
    }
    case Action::fine_up:
      return turn(view, state, 1);
    case Action::fine_down:
      return turn(view, state, -1);
    case Action::coarse_up:
      return turn(view, state, coarse_steps);
    case Action::coarse_down:
      return turn(view, state, -coarse_steps);
    case Action::next_jumper: {
      const Jumper moved = move_jumper(state, picked.channel);
      view.notice = "channel " + std::to_string(picked.channel) + " jumpered " +
                    std::string(jumper_name(moved));
      return;
    }
    case Action::other_reference: {
      view.notice = "reference " + std::to_string(change_reference(state)) + " V";
      return;
    }
    case Action::previous_line:
    case Action::next_line:
      picked.input_line =
          wrapped(picked.input_line + (action == Action::next_line ? 1 : -1), input_lines);
      view.notice = fault_setting_name(picked.input_line / 8, picked.input_line % 8) + " picked";
      return;
    case Action::stick_at_0:
      return set_line(view, state, LineFault::stuck_at_0);
    case Action::stick_at_1:
      return set_line(view, state, LineFault::stuck_at_1);
    case Action::free_line:
      return set_line(view, state, LineFault::sound);
    case Action::clear_faults:
      for (int line = 0; line < input_lines; ++line) {
        apply_setting(state, FaultSetting{line / 8, line % 8, LineFault::sound});
      }
      view.notice = "every input line freed";
      return;
    case Action::as_found:
      if (!picked.as_found_asked) {
        picked.as_found_asked = true;
        view.notice = "press A again to set the board back to as found";
        return;
      }
      set_as_found(state);
      view.notice = "the board is as found: trimmers centred, jumpers unipolar, 5 V, no faults";
      return;
    case Action::follow:
      picked.following = !picked.following;
      follow_program(picked, state);
      view.notice = picked.following ? "following the program: the channel and trimmer it asks for"
                                     : "picking by hand: F follows the program again";
      return;
    case Action::quit:
      return;
  }
}

}  // namespace

std::vector<std::string_view> view_key_texts() {
  std::vector<std::string_view> keys(other_quit_keys.begin(), other_quit_keys.end());
  for (const ViewKey& row : view_keys) {
    keys.push_back(row.key);
  }
  return keys;
}

void follow_program(ViewSelection& selection, const SharedBench& state) {
  if (!selection.following) {
    return;
  }
  if (const std::optional<ProgramAsks> asks = program_asks(state)) {
    selection.channel = asks->channel;
    selection.trimmer = calibration_point(asks->state).trimmer;
  }
}

KeyOutcome act_on_view_key(const Key& key, BenchView& view, SharedBench& state) {
  if (key.is_break || std::find(other_quit_keys.begin(), other_quit_keys.end(), key.text) !=
                          other_quit_keys.end()) {
    return KeyOutcome::quit;
  }
  const auto found = std::find_if(view_keys.begin(), view_keys.end(),
                                  [&key](const ViewKey& entry) { return entry.key == key.text; });
  if (found == view_keys.end()) {
    return KeyOutcome::ignored;
  }
  if (found->action == Action::quit) {
    return KeyOutcome::quit;
  }
  const bool asked = view.selection.as_found_asked;
  // A turn or a jumper goes to what the program asks for now, whatever was drawn last.
  follow_program(view.selection, state);
  act(found->action, view, state);
  // Only a second A straight after the first sets the board back.
  if (asked) {
    view.selection.as_found_asked = false;
  }
  return KeyOutcome::acted;
}

}  // namespace trimbench
