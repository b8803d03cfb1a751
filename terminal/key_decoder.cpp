#include "terminal/key_decoder.h"

#include <string_view>

#include "console/glyphs.h"

namespace trimbench {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t control_backslash = 0x1C;
constexpr std::uint8_t delete_byte = 0x7F;

// Setting bit 0x20 folds upper case to lower, so 'O' and 'o' both give index 14. The argument must
// be a letter, or the index falls outside the table.
constexpr std::uint8_t letter_key(std::uint8_t letter) {
  return scan_code::letters[(letter | 0x20) - 'a'];
}

// What a key without a character gives plain, with Shift, with Ctrl and with Alt; 0 where the
// PC keyboard gives nothing.
struct ScanCodes {
  // The tables below fill these by position, so the order matters.
  std::uint8_t plain, shift, control, alt;
};

using namespace scan_code;

constexpr ScanCodes up_key{up, up, 0, 0};
constexpr ScanCodes down_key{down, down, 0, 0};
constexpr ScanCodes left_key{left, left, control_left, 0};
constexpr ScanCodes right_key{right, right, control_right, 0};
constexpr ScanCodes home_key{home, home, control_home, 0};
constexpr ScanCodes end_key{end, end, control_end, 0};
constexpr ScanCodes page_up_key{page_up, page_up, control_page_up, 0};
constexpr ScanCodes page_down_key{page_down, page_down, control_page_down, 0};
constexpr ScanCodes insert_key{insert, insert, 0, 0};
constexpr ScanCodes delete_key{del, del, 0, 0};
constexpr ScanCodes no_key{0, 0, 0, 0};

// Takes 1 to 12. The codes of F1 to F10 are counted up from the first of each set, while F11 and
// F12 have codes of their own.
constexpr ScanCodes function_key(int number) {
  if (number == 11) {
    return {f11, shift_f11, control_f11, alt_f11};
  }
  if (number == 12) {
    return {f12, shift_f12, control_f12, alt_f12};
  }
  const auto offset = static_cast<std::uint8_t>(number - 1);
  return {static_cast<std::uint8_t>(f1 + offset), static_cast<std::uint8_t>(shift_f1 + offset),
          static_cast<std::uint8_t>(control_f1 + offset),
          static_cast<std::uint8_t>(alt_f1 + offset)};
}

// The keys of the numbered sequences, ESC [ n ~, of VT220, xterm, rxvt and the Linux console.
struct NumberedKey {
  int number;
  ScanCodes codes;
};

constexpr NumberedKey numbered_keys[] = {
    {1, home_key},         {2, insert_key},        {3, delete_key},        {4, end_key},
    {5, page_up_key},      {6, page_down_key},     {7, home_key},          {8, end_key},
    {11, function_key(1)}, {12, function_key(2)},  {13, function_key(3)},  {14, function_key(4)},
    {15, function_key(5)}, {17, function_key(6)},  {18, function_key(7)},  {19, function_key(8)},
    {20, function_key(9)}, {21, function_key(10)}, {23, function_key(11)}, {24, function_key(12)},
};

constexpr ScanCodes numbered_key(int number) {
  for (const NumberedKey& key : numbered_keys) {
    if (key.number == number) {
      return key.codes;
    }
  }
  return no_key;
}

// The keys of the lettered sequences, ESC [ x and ESC O x.
struct LetteredKey {
  std::uint8_t letter;
  ScanCodes codes;
};

constexpr LetteredKey lettered_keys[] = {
    {'A', up_key},          {'B', down_key},        {'C', right_key},       {'D', left_key},
    {'H', home_key},        {'F', end_key},         {'P', function_key(1)}, {'Q', function_key(2)},
    {'R', function_key(3)}, {'S', function_key(4)},
};

constexpr ScanCodes lettered_key(std::uint8_t letter) {
  for (const LetteredKey& key : lettered_keys) {
    if (key.letter == letter) {
      return key.codes;
    }
  }
  return no_key;
}

// xterm's modifier parameter is 1 plus a bit mask.
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool control = false;
};

// Four mask bits give at most 15, and the parameter is one more.
constexpr int largest_modifier = 16;

std::optional<Modifiers> modifiers_from(int parameter) {
  if (parameter < 1 || parameter > largest_modifier) {
    return std::nullopt;
  }
  // Bits 2 and 8 both count as Alt. Parameter 5 gives mask 4, which is Ctrl; parameter 9 gives
  // mask 8, which is Alt.
  const int mask = parameter - 1;
  return Modifiers{(mask & 1) != 0, (mask & (2 | 8)) != 0, (mask & 4) != 0};
}

// Alt wins over Ctrl and Ctrl over Shift, as on the PC keyboard.
std::optional<Key> key_of(ScanCodes codes, Modifiers modifiers) {
  const std::uint8_t scan = modifiers.alt       ? codes.alt
                            : modifiers.control ? codes.control
                            : modifiers.shift   ? codes.shift
                                                : codes.plain;
  // A combination without a code gives no key instead of falling back to the plain one, so Ctrl
  // with Up is dropped.
  if (scan == 0) {
    return std::nullopt;
  }
  return extended_key(scan);
}

// The count tells a parameter that was left out from one that was sent as 1, since the values
// start at 1.
struct Parameters {
  int count = 0;
  int values[2] = {1, 1};
};

// Checked after each digit, so the value never passes 99999 and cannot overflow an int.
constexpr int largest_parameter = 9999;

// Up to two numbers separated by ";"; an empty one counts as 1.
std::optional<Parameters> parse_parameters(std::string_view text) {
  Parameters parameters;
  // Without this, the loop would count an empty text as one empty number, and callers could not
  // tell that no parameter was sent.
  if (text.empty()) {
    return parameters;
  }
  int value = 0;
  bool digits = false;
  // Runs one step past the end, so that the end closes the last number just as ";" does. "1;5"
  // gives 1 and 5, ";5" also gives 1 and 5, and a third number refuses the whole text.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';') {
      if (parameters.count == 2) {
        return std::nullopt;
      }
      parameters.values[parameters.count++] = digits ? value : 1;
      value = 0;
      digits = false;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      digits = true;
      if (value > largest_parameter) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  return parameters;
}

bool is_letter(std::uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool is_parameter_byte(std::uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}

bool is_intermediate_byte(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}

bool is_final_byte(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// ESC [ 3 ~ and the like: a numbered key. rxvt tells Ctrl and Shift by the final byte, xterm by
// a second parameter.
std::optional<Key> numbered_sequence_key(std::uint8_t final_byte, const Parameters& parameters) {
  if (parameters.count == 0) {
    return std::nullopt;
  }
  std::optional<Modifiers> modifiers =
      modifiers_from(parameters.count == 2 ? parameters.values[1] : 1);
  if (!modifiers) {
    return std::nullopt;
  }
  if (final_byte != '~') {
    modifiers->control = final_byte != '$';
    modifiers->shift = final_byte != '^';
  }
  return key_of(numbered_key(parameters.values[0]), *modifiers);
}

// ESC [ 1 ; 5 D from xterm, ESC [ 5 D from older terminals: a lettered key.
std::optional<Key> lettered_sequence_key(std::uint8_t final_byte, const Parameters& parameters) {
  const auto modifiers = modifiers_from(parameters.count == 2   ? parameters.values[1]
                                        : parameters.count == 1 ? parameters.values[0]
                                                                : 1);
  if (!modifiers || (parameters.count == 2 && parameters.values[0] != 1)) {
    return std::nullopt;
  }
  return key_of(lettered_key(final_byte), *modifiers);
}

// The key of a whole control sequence by its final byte; none for one that is no key.
std::optional<Key> csi_key(std::uint8_t final_byte, const Parameters& parameters) {
  switch (final_byte) {
    case '~':
    case '^':
    case '$':
    case '@':
      return numbered_sequence_key(final_byte, parameters);
    case 'Z':
      return parameters.count == 0 ? extended_key(back_tab) : std::optional<Key>{};
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      // rxvt's Shift with an arrow, which the PC keyboard gives as the arrow.
      return parameters.count == 0
                 ? key_of(lettered_key(static_cast<std::uint8_t>(final_byte - 0x20)), {})
                 : std::optional<Key>{};
    default:
      return lettered_sequence_key(final_byte, parameters);
  }
}

}  // namespace

std::size_t KeyDecoder::room() const {
  if (ended_) {
    return 0;
  }
  // A pending sequence may still turn into a key of its own.
  return keys_.room() - (pending() ? 1 : 0);
}

// Room is looked at again before each byte, because the byte before may have queued a key. The
// caller must keep the bytes past the returned count and offer them again.
std::size_t KeyDecoder::feed(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  std::size_t taken = 0;
  for (const std::uint8_t byte : bytes) {
    if (room() == 0) {
      break;
    }
    // A late byte cannot belong to the old sequence, so that one is settled first and its key is
    // queued ahead. UTF-8 is left out: a character split by a slow writer is still completed.
    if (state_ != State::utf8 && pending() && now - last_byte_ >= escape_wait) {
      resolve_pending();
    }
    last_byte_ = now;
    take(byte);
    ++taken;
  }
  return taken;
}

// The key a pending sequence may give goes into the place that room() held back for it.
void KeyDecoder::end_input() {
  ended_ = true;
  resolve_pending();
}

// Settling comes before the pop, so a lone Esc whose wait is over can be returned by this same
// call. It still queues behind the keys typed before it.
std::optional<Key> KeyDecoder::next_key(Clock::time_point now) {
  if (const auto due = deadline(); due && now >= *due) {
    resolve_pending();
  }
  return keys_.pop();
}

// Counts from the last byte, not from the Esc, so a long string is not cut off while its bytes
// keep coming. It covers strings and mouse reports as well, though these may end without giving a
// key.
std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (!pending() || state_ == State::utf8) {
    return std::nullopt;
  }
  return last_byte_ + escape_wait;
}

// A sequence half read stays, so its rest is never typed as stray characters.
void KeyDecoder::discard() {
  keys_.clear();
}

void KeyDecoder::push(Key key) {
  keys_.push(std::move(key));
}

void KeyDecoder::take(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      take_ground(byte);
      return;
    case State::escape:
      take_escape(byte);
      return;
    case State::csi:
    case State::ss3:
      take_parameter(byte);
      return;
    case State::linux_function:
      take_linux_function(byte);
      return;
    case State::string_or_alt:
    case State::string:
      take_string(byte);
      return;
    case State::string_escape:
      take_string_escape(byte);
      return;
    case State::mouse:
      if (--mouse_bytes_left_ == 0) {
        state_ = State::ground;
      }
      return;
    case State::utf8:
      take_continuation(byte);
      return;
  }
}

void KeyDecoder::take_escape(std::uint8_t byte) {
  if (byte == escape_byte) {
    // A sequence never holds an Esc, so the first one stood alone.
    push(character_key(key_code::escape));
  } else if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    parameter_length_ = 0;
    malformed_ = false;
  } else if (byte == ']' || byte == '_' || byte == '^') {
    state_ = State::string;
  } else if (byte == 'P' || byte == 'X') {
    state_ = State::string_or_alt;
    string_letter_ = byte;
  } else {
    if (is_letter(byte)) {
      push(extended_key(letter_key(byte)));
    }
    state_ = State::ground;
  }
}

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
void KeyDecoder::take_linux_function(std::uint8_t byte) {
  state_ = State::ground;
  if (byte >= 'A' && byte <= 'E') {
    push(extended_key(function_key(byte - 'A' + 1).plain));
  } else if (byte == escape_byte) {
    state_ = State::escape;
  }
}

void KeyDecoder::take_string(std::uint8_t byte) {
  // BEL ends an OSC in xterm's way; ST, ESC \, ends any string.
  if (byte == 0x07) {
    state_ = State::ground;
  } else {
    state_ = byte == escape_byte ? State::string_escape : State::string;
  }
}

void KeyDecoder::take_string_escape(std::uint8_t byte) {
  state_ = State::ground;
  if (byte != '\\') {
    // The string ended there without its terminator, and this Esc begins what follows.
    state_ = State::escape;
    take(byte);
  }
}

// A byte after the first of a UTF-8 character; any other byte ends the character unread.
void KeyDecoder::take_continuation(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::ground;
    take_ground(byte);
    return;
  }
  code_point_ = code_point_ << 6 | (byte & 0x3Fu);
  if (--continuations_ != 0) {
    return;
  }
  state_ = State::ground;
  const bool surrogate = code_point_ >= 0xD800 && code_point_ <= 0xDFFF;
  if (code_point_ >= smallest_ && code_point_ <= 0x10FFFF && !surrogate) {
    if (const auto code = code_of_glyph(code_point_)) {
      push(character_key(*code));
    }
  }
}

void KeyDecoder::take_ground(std::uint8_t byte) {
  // CR LF is one Enter. The flag is read before it is set again, so it covers just the byte after
  // the CR: CR CR LF LF gives three Enters.
  const bool line_feed_of_enter = after_carriage_return_ && byte == '\n';
  after_carriage_return_ = byte == '\r';
  if (line_feed_of_enter) {
    return;
  }
  if (byte == escape_byte) {
    state_ = State::escape;
  } else if (byte == '\r' || byte == '\n') {
    push(character_key(key_code::enter));
  } else if (byte == delete_byte || byte == key_code::backspace) {
    push(character_key(key_code::backspace));
  } else if (byte == control_backslash) {
    push(break_key());
  } else if (byte == 0) {
    push(extended_key(control_at));
  } else if (byte < 0x80) {
    push(character_key(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // C0 and C1 could only begin encodings that are too long, and bytes above F4 would pass the
    // end of Unicode. These and stray continuation bytes match no branch and are dropped.
    continuations_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's own bits: 0x1F with one continuation, 0x0F with two, 0x07
    // with three.
    code_point_ = byte & (0x3Fu >> continuations_);
    smallest_ = continuations_ == 3 ? 0x10000 : continuations_ == 2 ? 0x800 : 0x80;
    state_ = State::utf8;
  }
}

void KeyDecoder::take_parameter(std::uint8_t byte) {
  if (is_parameter_byte(byte)) {
    // A parameter too long for the buffer marks the sequence but does not end it; the rest is read
    // to its final byte, so no digits are typed as characters.
    if (parameter_length_ == parameters_.size()) {
      malformed_ = true;
    } else {
      parameters_[parameter_length_++] = static_cast<char>(byte);
    }
    return;
  }
  const bool csi = state_ == State::csi;
  // Ground is the default from here on. It has to be set before finish_csi(), which may move on to
  // the mouse state.
  state_ = State::ground;
  if (csi && byte == '[' && parameter_length_ == 0) {
    state_ = State::linux_function;
  } else if (csi && (is_final_byte(byte) || byte == '$')) {
    // '$' lies in the intermediate range, yet rxvt ends its Shift sequences with it, so it must be
    // caught before the branch for those bytes.
    finish_csi(byte);
  } else if (!csi && is_final_byte(byte)) {
    finish_ss3(byte);
  } else if (is_intermediate_byte(byte)) {
    // Sequences with intermediate bytes are no keys; the rest of this one is dropped too.
    state_ = csi ? State::csi : State::ss3;
    malformed_ = true;
  } else if (byte == escape_byte) {
    // An Esc gives up the unfinished sequence and begins the next: ESC [ 1 ESC [ A gives just Up.
    // Other bytes that reach this point, such as control codes, are dropped with the sequence.
    state_ = State::escape;
  }
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  if (final_byte == 'M' && parameter_length_ == 0 && !malformed_) {
    // An X10 mouse report: button, column and row follow as three bytes of any value.
    state_ = State::mouse;
    mouse_bytes_left_ = 3;
    return;
  }
  const auto parameters = parse_parameters(std::string_view(parameters_.data(), parameter_length_));
  if (malformed_ || !parameters) {
    return;
  }
  if (std::optional<Key> key = csi_key(final_byte, *parameters)) {
    push(std::move(*key));
  }
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  const auto parameters = parse_parameters(std::string_view(parameters_.data(), parameter_length_));
  if (malformed_ || !parameters) {
    return;
  }
  // The keypad in its application mode sends its characters as ESC O j to ESC O y.
  constexpr std::string_view keypad = "*+,-./0123456789";
  // The sixteen letters match the sixteen characters in order: 'j' is '*', and 'p', six further
  // on, is '0'.
  if (final_byte >= 'j' && final_byte <= 'y') {
    push(character_key(static_cast<std::uint8_t>(keypad[final_byte - 'j'])));
  } else if (final_byte == 'M') {
    push(character_key(key_code::enter));
  } else if (final_byte == 'X') {
    push(character_key('='));
  } else if (final_byte >= 'a' && final_byte <= 'd') {
    // rxvt's Ctrl with an arrow.
    if (auto key =
            key_of(lettered_key(static_cast<std::uint8_t>(final_byte - 0x20)), {.control = true})) {
      push(std::move(*key));
    }
  } else {
    const int count = parameters->count;
    // The last parameter holds the modifiers, so ESC O 5 D and ESC O 1 ; 5 D are both Ctrl+Left.
    const auto modifiers = modifiers_from(count == 0 ? 1 : parameters->values[count - 1]);
    if (modifiers) {
      if (auto key = key_of(lettered_key(final_byte), *modifiers)) {
        push(std::move(*key));
      }
    }
  }
}

// Queues at most one key, which is what room() counts on. States not named here, such as a begun
// CSI, a string or a mouse report, are dropped without a key.
void KeyDecoder::resolve_pending() {
  if (state_ == State::escape) {
    push(character_key(key_code::escape));
  } else if (state_ == State::ss3 && parameter_length_ == 0 && !malformed_) {
    // ESC O with nothing after it was Alt+O.
    push(extended_key(letter_key('O')));
  } else if (state_ == State::string_or_alt) {
    push(extended_key(letter_key(string_letter_)));
  }
  state_ = State::ground;
}

}  // namespace trimbench
