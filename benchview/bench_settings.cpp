/*
 * Reads one hand-typed setting into the Setting variant and gives back the names that such
 * settings use. The text is lowered, split at its first "=", and the name's form picks a helper,
 * which checks the rest of the name before the value. Whatever does not fit ends in fail, which
 * throws with the text as it was given. The name tables serve both directions: reading turns a
 * position into an enumerator, and naming turns an enumerator into a position, so their order must
 * match the enums.
 */
#include "benchview/bench_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <utility>

#include "bench/simulated_bench.h"
#include "text/failure.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

// Position is meaning here: "bipolar" at 1 is cast straight to Jumper, so reordering the names
// would swap the jumpers.
constexpr std::array<std::string_view, jumper_count> jumper_names{"unipolar", "bipolar"};
constexpr std::array<std::string_view, 3> fault_names{"ok", "stuck0", "stuck1"};
// The refusal in fault spells these limits out as "input1.bit0 to input2.bit7", so a change here
// needs one there.
constexpr int input_count = 2;
constexpr int bits_per_input = 8;

// The one grammar of every number a setting takes: an optional sign, then digits, nothing else.
std::optional<long long> whole_number(std::string_view text) {
  // from_chars takes a minus but no plus, so the one sign is removed by hand. A second, as in
  // "+-5", then fails the digit test.
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }
  // all_of holds for an empty range, so a bare sign or an empty value is tested for on its own.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long value = 0;
  // Digits too many for a long long, such as twenty nines, come back as an error and so as no
  // number.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// A number of up to three digits after the prefix, up to the given character or the end.
struct Numbered {
  int number;
  // Starts with the end character where there is one: "vr1-2" read up to '-' gives 1 and "-2".
  std::string_view rest;
};

std::optional<Numbered> numbered(std::string_view text, std::string_view prefix, char end) {
  if (!text.starts_with(prefix)) {
    return std::nullopt;
  }
  text.remove_prefix(prefix.size());
  // find gives npos when the character is absent, and min turns that into the whole remaining
  // text.
  const std::size_t stop = std::min(text.find(end), text.size());
  const auto number = whole_number(text.substr(0, stop));
  // whole_number allows a plus, which a name may not have. The 999 limit also keeps the cast to
  // int in range.
  if (!number || text.substr(0, stop).starts_with('+') || *number < 0 || *number > 999) {
    return std::nullopt;
  }
  return Numbered{static_cast<int>(*number), text.substr(stop)};
}

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  return found == names.end()
             ? std::nullopt
             : std::optional<std::size_t>(static_cast<std::size_t>(found - names.begin()));
}

std::string choices(std::span<const std::string_view> names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names come out as "ok, stuck0 or stuck1", two as "unipolar or bipolar".
    text += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// One rule of case for every name and value: either case reads alike, VR1-2 as vr1-2 and
// UNIPOLAR as unipolar.
std::string lower_case(std::string_view text) {
  std::string lowered(text);
  // Only A to Z change, byte for byte, so an offset found in the lowered text also fits the
  // original.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lowered;
}

// Keeps a reference to the board and a view of the text, so both must outlive the reader. A helper
// returns only a checked setting, because fail never returns.
class SettingReader {
 public:
  SettingReader(const BoardTraits& board, std::string_view text)
      : board_(board), text_(text), lowered_(lower_case(text)) {}

  Setting read() const {
    const std::size_t equals = lowered_.find('=');
    if (equals == std::string_view::npos) {
      fail("expected NAME=VALUE");
    }
    // The view is made before substr, since substr on the string itself would return a temporary
    // and leave name dangling.
    const std::string_view name = std::string_view(lowered_).substr(0, equals);
    const std::string_view value = std::string_view(lowered_).substr(equals + 1);
    if (name.empty()) {
      fail("no name before \"=\" (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)");
    }
    if (name == "reference") {
      return reference(value);
    }
    // VR1-2+=5 and VR1-2-=5 turn it from where it stands.
    if (name.ends_with('+') || name.ends_with('-')) {
      // Must come before the plain trimmer: "vr1-2+" also matches there, and its group "2+" would
      // be refused as no such trimmer.
      if (const auto vr = numbered(name.substr(0, name.size() - 1), "vr", '-')) {
        return turn(*vr, value, name.back() == '+');
      }
    }
    if (const auto vr = numbered(name, "vr", '-')) {
      return trimmer(*vr, value);
    }
    if (const auto ch = numbered(name, "ch", '.'); ch && ch->rest == ".jumper") {
      return jumper(ch->number, value);
    }
    if (const auto input = numbered(name, "input", '.')) {
      return fault(*input, value);
    }
    // The name is cut from the original text, so "Volume=11" is refused as Volume, not volume.
    fail("no setting " + printable(text_.substr(0, equals)) +
         " (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)");
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw StartRefusal(printable(text_) + ": " + why);
  }

  std::string board_channels() const {
    return "channels 0 to " + std::to_string(board_.channels - 1) + " on the " +
           std::string(board_.name);
  }

  ReferenceSetting reference(std::string_view value) const {
    const auto volts = whole_number(value);
    if (!volts || (*volts != reference_low_volts && *volts != reference_high_volts)) {
      fail("the reference is 5 or 10 (volts)");
    }
    return {static_cast<int>(*volts)};
  }

  TrimmerSetting trimmer(Numbered vr, std::string_view value) const {
    const auto [channel, trimmer] = trimmer_named(vr);
    const auto position = whole_number(value);
    // The range is checked on the long long, before the cast to 32 bits could change the value.
    if (!position || *position < -trimmer_travel || *position > trimmer_travel) {
      fail("a trimmer takes a whole number of fine steps from -" + std::to_string(trimmer_travel) +
           " to " + std::to_string(trimmer_travel));
    }
    return {channel, trimmer, static_cast<std::int32_t>(*position)};
  }

  // Which trimmer VRn-t names, or the message that says which there are.
  std::pair<int, Trimmer> trimmer_named(Numbered vr) const {
    const auto group = numbered(vr.rest, "-", '\0');
    if (vr.number < 1 || vr.number > board_.channels || !group || group->number < 1 ||
        group->number > trimmers_per_channel) {
      fail("no such trimmer: VR1-1 to VR" + std::to_string(board_.channels) + "-3 on the " +
           std::string(board_.name));
    }
    // Names count from one and the bench from zero: "vr6-3" becomes channel 5 and the Trimmer of
    // value 2.
    return {vr.number - 1, static_cast<Trimmer>(group->number - 1)};
  }

  TrimmerTurn turn(Numbered vr, std::string_view value, bool up) const {
    const auto [channel, trimmer] = trimmer_named(vr);
    // The full travel from end to end: 10000 steps when the trimmer runs from -5000 to 5000.
    constexpr long long most = 2 * trimmer_travel;
    const auto steps = whole_number(value);
    // The direction already stands in the name, so a sign here is refused, even a plus. That
    // leaves only the upper limit to check.
    if (!steps || value.starts_with('+') || value.starts_with('-') || *steps > most) {
      fail("a turn takes a number of fine steps from 0 to " + std::to_string(most) +
           ", without a sign: VRn-t+=STEPS turns up, VRn-t-=STEPS down");
    }
    const auto fine_steps = static_cast<std::int32_t>(*steps);
    return {channel, trimmer, up ? fine_steps : -fine_steps};
  }

  JumperSetting jumper(int channel, std::string_view value) const {
    if (channel >= board_.channels) {
      fail("no such channel: " + board_channels());
    }
    const auto jumper = index_of(jumper_names, value);
    // Tested before the general refusal, which would otherwise answer first without saying why
    // this output has no jumper.
    if (value == "current_loop") {
      fail("the current loop needs no jumper, it is always driven; a jumper is " +
           choices(jumper_names) + ", for the voltage output");
    }
    if (!jumper) {
      fail("a jumper is " + choices(jumper_names));
    }
    return {channel, static_cast<Jumper>(*jumper)};
  }

  FaultSetting fault(Numbered input, std::string_view value) const {
    const auto bit = numbered(input.rest, ".bit", '\0');
    // Inputs count from one but bits from zero, so "input2.bit7" is the last line and is stored as
    // input 1, bit 7.
    if (input.number < 1 || input.number > input_count || !bit || bit->number >= bits_per_input) {
      fail("no such input bit: input1.bit0 to input2.bit7");
    }
    const auto fault = index_of(fault_names, value);
    if (!fault) {
      fail("a digital input bit is " + choices(fault_names));
    }
    return {input.number - 1, bit->number, static_cast<LineFault>(*fault)};
  }

  const BoardTraits& board_;
  std::string_view text_;
  std::string lowered_;  // what is read; the text as given is what a refusal shows
};

}  // namespace

Setting parse_setting(const BoardTraits& board, std::string_view text) {
  return SettingReader(board, text).read();
}

std::string jumper_setting_name(int channel) {
  return "ch" + std::to_string(channel) + ".jumper";
}

std::string fault_setting_name(int input, int bit) {
  return "input" + std::to_string(input + 1) + ".bit" + std::to_string(bit);
}

std::string_view jumper_name(Jumper jumper) {
  return jumper_names[static_cast<std::size_t>(jumper_of(static_cast<std::uint8_t>(jumper)))];
}

// The value is used as the index unchecked, so it must be one of the enumerators that fault_names
// covers.
std::string_view fault_name(LineFault fault) {
  return fault_names[static_cast<std::size_t>(fault)];
}

}  // namespace trimbench
